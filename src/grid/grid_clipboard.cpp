#include "grid_clipboard.h"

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

QList<QStringList> split_paste_text(const QString& text) {
    const QChar separator = text.contains(QLatin1Char('\t')) ? QLatin1Char('\t') : QLatin1Char(',');
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    QList<QStringList> out;
    out.reserve(lines.size());
    for (const QString& line : lines) {
        QStringList pieces = line.split(separator);
        for (QString& p : pieces)
            p = trim_paste_piece(p);
        out.append(pieces);
    }
    return out;
}

} // namespace vx
