#include "grid_clipboard.h"

#include <optional>

namespace vx {

namespace {
bool is_paste_space(QChar c) {
    switch (c.unicode()) {
    case u' ':
    case u'\t':
    case u'\r':
    case u'\n':
    case u'\v':
    case u'\f':
        return true;
    default:
        return false;
    }
}
} // namespace

QString format_copy_text(int rows, int columns, const std::function<QString(int, int)>& cell,
                         const std::function<bool(int, int)>& selected) {
    QString out;
    for (int r = 0; r < rows; ++r) {
        if (r > 0) out += QLatin1Char('\n');
        for (int c = 0; c < columns; ++c) {
            if (c > 0) out += QLatin1Char('\t');
            if (!selected(r, c)) continue;
            const QString text = cell(r, c);
            out += text.isEmpty() ? QStringLiteral(" ") : text;
        }
    }
    return out;
}

QString trim_paste_piece(const QString& piece) {
    qsizetype b = 0, e = piece.size();
    while (b < e && is_paste_space(piece[b]))
        ++b;
    while (e > b && is_paste_space(piece[e - 1]))
        --e;
    return piece.mid(b, e - b);
}

namespace {

// Spreadsheets put a cell that holds a TAB, a line break or a double quote between double
// quotes, inner quotes doubled. At `at` such a cell gives its value and moves `at` to the
// separator after it; anything else (no closing quote, or text after it) gives nothing, and
// the cell is read as plain text.
std::optional<QString> quoted_cell(const QString& text, qsizetype& at) {
    const qsizetype n = text.size();
    if (at >= n || text[at] != u'"') return std::nullopt;
    QString value;
    qsizetype k = at + 1;
    for (;; ++k) {
        if (k >= n) return std::nullopt;
        if (text[k] != u'"') {
            value += text[k];
            continue;
        }
        if (k + 1 < n && text[k + 1] == u'"') {
            value += u'"';
            ++k;
            continue;
        }
        break;
    }
    ++k;
    while (k < n && (text[k] == u' ' || text[k] == u'\r'))
        ++k;
    if (k < n && text[k] != u'\t' && text[k] != u'\n') return std::nullopt;
    at = k;
    return value;
}

QList<QStringList> split_at_tabs(const QString& text) {
    QList<QStringList> out;
    QStringList cells;
    const qsizetype n = text.size();
    qsizetype at = 0;
    while (true) {
        if (std::optional<QString> value = quoted_cell(text, at)) {
            cells << *value;
        } else {
            qsizetype end = at;
            while (end < n && text[end] != u'\t' && text[end] != u'\n')
                ++end;
            cells << trim_paste_piece(text.mid(at, end - at));
            at = end;
        }
        if (at < n && text[at] == u'\t') {
            ++at;
            continue;
        }
        out.append(cells);
        cells.clear();
        if (at >= n - 1) break; // the end, or a LF ending the text: no further line
        ++at;
    }
    return out;
}

} // namespace

QList<QStringList> split_paste_text(const QString& text) {
    if (text.contains(QLatin1Char('\t'))) return split_at_tabs(text);
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    QList<QStringList> out;
    out.reserve(lines.size());
    for (const QString& line : lines) {
        QStringList pieces = line.split(QLatin1Char(','));
        for (QString& p : pieces)
            p = trim_paste_piece(p);
        out.append(pieces);
    }
    return out;
}

} // namespace vx
