#include "cell_offset.h"

#include "services/common/cell_address.h"

#include <limits>

namespace vx {

namespace {

// Saturating, so that a run of letters or digits in a pasted address cannot overflow.
long long push_digit(long long value, int base, int digit) {
    constexpr long long limit = std::numeric_limits<long long>::max() / 64;
    if (value > limit) return value;
    return value * base + digit;
}

} // namespace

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
        if (c < '0' || c > '9') break; // the row part is read as far as it is a number
        row = push_digit(row, 10, c - '0');
    }

    const QString letters = column_letters(column + column_offset);
    const long long new_row = row + row_offset;
    return new_row == 0 ? letters : letters + QString::number(new_row);
}

} // namespace vx
