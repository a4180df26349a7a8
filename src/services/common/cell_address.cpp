/*
 * Converts between column letters and column numbers, and parses A1-style cells and ranges. Both
 * parsers share read_cell, which moves a cursor forward, and both then require the cursor to reach
 * the end of the trimmed text.
 */
#include "cell_address.h"

#include <algorithm>

namespace vx {

QString column_letters(long long column) {
    // Bijective base 26: there is no zero digit, so each place takes 1..26.
    QString letters;
    // Column 28 traces as (28-1)%26=1, giving B, then n=(28-1)/26=1, giving A, so the result is
    // "AB".
    for (long long n = column; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(static_cast<char16_t>(u'A' + (n - 1) % 26)));
    return letters;
}

namespace {

bool is_ascii_letter(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool is_ascii_digit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Reads "$"? letters "$"? digits from `a` at `i`; stops at the end of what it understood.
std::optional<CellAddress> read_cell(QStringView a, qsizetype& i) {
    if (i < a.size() && a[i] == u'$') ++i;
    const qsizetype letters_start = i;
    while (i < a.size() && is_ascii_letter(a[i]))
        ++i;
    // An empty letter run, as in "$3", yields column 0 and fails here.
    const int column = column_number(a.mid(letters_start, i - letters_start).toString());
    if (column == 0) return std::nullopt;
    if (i < a.size() && a[i] == u'$') ++i;
    long long row = 0;
    const qsizetype digits_start = i;
    for (; i < a.size() && is_ascii_digit(a[i]); ++i) {
        row = row * 10 + (a[i].unicode() - u'0');
        // The row is checked after each digit, so a long digit string fails before the row can
        // overflow.
        if (row > sheet_max_rows) return std::nullopt;
    }
    // A text with no digits, or a row of zero such as "A0", is rejected.
    if (i == digits_start || row < 1) return std::nullopt;
    return CellAddress{static_cast<int>(row), column};
}

} // namespace

int column_number(const QString& letters) {
    if (letters.isEmpty()) return 0;
    long long n = 0;
    for (const QChar c : letters) {
        if (!is_ascii_letter(c)) return 0;
        n = n * 26 + (c.toUpper().unicode() - u'A' + 1);
        // The number is checked after each letter, so "XFE" or a long run of letters fails before
        // it can overflow.
        if (n > sheet_max_columns) return 0;
    }
    return static_cast<int>(n);
}

std::optional<CellAddress> parse_cell_address(const QString& text) {
    const QString a = text.trimmed();
    qsizetype i = 0;
    const auto cell = read_cell(a, i);
    if (!cell || i != a.size()) return std::nullopt;
    return cell;
}

std::optional<CellRange> parse_cell_range(const QString& text) {
    const QString a = text.trimmed();
    qsizetype i = 0;
    const auto first = read_cell(a, i);
    if (!first) return std::nullopt;
    if (i == a.size()) return CellRange{*first, *first};
    // Blanks are only trimmed at the ends, so "B3 : D9" stops here.
    if (a[i] != u':') return std::nullopt;
    ++i;
    const auto second = read_cell(a, i);
    if (!second || i != a.size()) return std::nullopt;
    // The corners are normalised on each axis separately, so "B9:D3" becomes B3:D9.
    return CellRange{{std::min(first->row, second->row), std::min(first->column, second->column)},
                     {std::max(first->row, second->row), std::max(first->column, second->column)}};
}

} // namespace vx
