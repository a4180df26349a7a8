/*
 * Parses an A1 cell reference into a 0-based row and column, reading letters and then digits, each
 * optionally after a dollar sign.
 */
#include "cell_address.h"

namespace vx {

bool parse_cell_address(const QString& address, int* row, int* column) {
    QString a = address.trimmed();
    const qsizetype colon = a.indexOf(u':');
    if (colon >= 0) a = a.left(colon);
    qsizetype i = 0;
    if (i < a.size() && a[i] == u'$') ++i;
    long long col = 0;
    const qsizetype letters = i;
    while (i < a.size() && a[i].isLetter() && a[i].unicode() < 128) {
        // Letters count in bijective base 26: "AB" is 1*26+2 = 28, which is column 27 once made
        // 0-based. The check above 16384 stops long inputs before they can overflow.
        col = col * 26 + (a[i].toUpper().unicode() - 'A' + 1);
        if (col > 16384) return false;
        ++i;
    }
    if (i == letters) return false;
    if (i < a.size() && a[i] == u'$') ++i;
    const qsizetype digits = i;
    long long r = 0;
    while (i < a.size() && a[i].isDigit() && a[i].unicode() < 128) {
        r = r * 10 + (a[i].unicode() - '0');
        if (r > 1048576) return false;
        ++i;
    }
    if (i == digits || i != a.size() || r < 1) return false;
    *row = static_cast<int>(r - 1);
    *column = static_cast<int>(col - 1);
    return true;
}

}  // namespace vx
