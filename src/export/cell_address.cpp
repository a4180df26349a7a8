#include "cell_address.h"

#include <limits>

namespace vx {

QString column_letters(long long column) {
    // Bijective base 26: there is no zero digit, so a remainder of 0 stands for "Z" and
    // borrows one from the next place.
    QString letters;
    while (column > 0) {
        const long long r = column % 26;
        if (r != 0) {
            letters.prepend(QChar(static_cast<char16_t>('A' + r - 1)));
        } else {
            letters.prepend(QLatin1Char('Z'));
            column -= 26;
        }
        column /= 26;
    }
    return letters;
}

namespace {

// Saturating, so that a run of letters or digits in a pasted address cannot overflow.
long long push_digit(long long value, int base, int digit) {
    constexpr long long limit = std::numeric_limits<long long>::max() / 64;
    if (value > limit) return value;
    return value * base + digit;
}

}  // namespace

QString cell_offset(const QString& address, int column_offset, int row_offset) {
    const QString upper = address.toUpper();
    qsizetype first_digit = 0;
    while (first_digit < upper.size() &&
           !(upper[first_digit] >= QLatin1Char('0') && upper[first_digit] <= QLatin1Char('9')))
        ++first_digit;

    long long column = 0;
    for (qsizetype i = 0; i < first_digit; ++i)
        column = push_digit(column, 26, upper[i].unicode() - 64);

    long long row = 0;
    for (qsizetype i = first_digit; i < upper.size(); ++i) {
        const char16_t c = upper[i].unicode();
        if (c < '0' || c > '9') break;  // the row part is read as far as it is a number
        row = push_digit(row, 10, c - '0');
    }

    const QString letters = column_letters(column + column_offset);
    const long long new_row = row + row_offset;
    return new_row == 0 ? letters : letters + QString::number(new_row);
}

bool parse_cell_address(const QString& address, int* column, int* row) {
    const QString a = address.trimmed().toUpper();
    qsizetype i = 0;
    if (i < a.size() && a[i] == QLatin1Char('$')) ++i;
    long long c = 0;
    const qsizetype letters_start = i;
    while (i < a.size() && a[i] >= QLatin1Char('A') && a[i] <= QLatin1Char('Z'))
        c = push_digit(c, 26, a[i++].unicode() - 'A' + 1);
    if (i == letters_start || i - letters_start > 3) return false;
    if (i < a.size() && a[i] == QLatin1Char('$')) ++i;
    long long r = 0;
    const qsizetype digits_start = i;
    while (i < a.size() && a[i] >= QLatin1Char('0') && a[i] <= QLatin1Char('9'))
        r = push_digit(r, 10, a[i++].unicode() - '0');
    if (i == digits_start || i != a.size() || i - digits_start > 7) return false;
    if (r < 1 || c < 1) return false;
    *column = static_cast<int>(c);
    *row = static_cast<int>(r);
    return true;
}

}  // namespace vx
