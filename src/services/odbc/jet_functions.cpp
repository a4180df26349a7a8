/*
 * Registers Jet-style scalar functions on an SQLite connection so that translated conditions can
 * call them. Each callback reads its arguments as UTF-16 into QString or as numbers, computes with
 * Qt or the C library, and hands text or a double back to SQLite. How a NULL argument is treated
 * is decided by each function. A static table pairs every SQL name and argument count with its
 * callback, and add_jet_functions registers each entry, marking all but date and now as
 * deterministic.
 */
#include "jet_functions.h"

#include "services/common/text.h"
#include "services/common/value.h"

#include <QDateTime>
#include <QString>

#include <sqlite3.h>

#include <cmath>

namespace vx::odbc {

namespace {

QString text_arg(sqlite3_value* v) {
    // text16 is read before bytes16 so that the byte count belongs to the converted text; halving
    // it gives the number of UTF-16 code units.
    const void* p = sqlite3_value_text16(v);
    return QString(static_cast<const QChar*>(p), sqlite3_value_bytes16(v) / 2);
}

bool any_null(int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return true;
    return false;
}

void result_text(sqlite3_context* ctx, const QString& s) {
    // SQLITE_TRANSIENT makes SQLite copy the text, since s is gone once the callback returns; size
    // times 2 is the byte length.
    sqlite3_result_text16(ctx, s.utf16(), static_cast<int>(s.size() * 2), SQLITE_TRANSIENT);
}

// The functions of one text and numbers: NULL in, NULL out.
template <QString (*F)(const QString&, int, sqlite3_value**)>
void text_function(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // Any NULL argument gives NULL, so Left(NULL, 2) and Left('ab', NULL) are both NULL.
    if (any_null(argc, argv)) return sqlite3_result_null(ctx);
    result_text(ctx, F(text_arg(argv[0]), argc, argv));
}

int int_arg(sqlite3_value* v) {
    const sqlite3_int64 n = sqlite3_value_int64(v);
    // Negative counts become -1 and large ones are capped at INT32_MAX. QString::left and right
    // return the whole string for -1, so Left('abc', -5) gives 'abc'.
    return n < 0 ? -1 : n > INT32_MAX ? INT32_MAX : static_cast<int>(n);
}

QString left_of(const QString& s, int, sqlite3_value** argv) {
    return s.left(int_arg(argv[1]));
}
QString right_of(const QString& s, int, sqlite3_value** argv) {
    return s.right(int_arg(argv[1]));
}
QString mid_of(const QString& s, int argc, sqlite3_value** argv) {
    // Start is 1-based as in Jet: Mid('abcde', 2, 3) takes s.mid(1, 3), which is 'bcd'. A start
    // below 1 gives the empty text, and without a third argument the rest is taken.
    const int start = int_arg(argv[1]);
    if (start < 1) return {};
    return argc > 2 ? s.mid(start - 1, int_arg(argv[2])) : s.mid(start - 1);
}
QString upper_of(const QString& s, int, sqlite3_value**) {
    return s.toUpper();
}
QString lower_of(const QString& s, int, sqlite3_value**) {
    return s.toLower();
}

void len_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    // Counts UTF-16 code units of the value's text form, so the number 123 has length 3.
    sqlite3_result_int(ctx, sqlite3_value_bytes16(argv[0]) / 2);
}

// Year(), Month() ... of a serial day number.
template <int DateTime::*Part> void date_part(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // numeric_type applies numeric affinity, so text such as '45000' counts as a serial day;
    // anything else gives NULL. The member pointer then picks one field, e.g. Year reads
    // DateTime::year.
    const int type = sqlite3_value_numeric_type(argv[0]);
    if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) return sqlite3_result_null(ctx);
    sqlite3_result_int(ctx, serial_to_datetime(sqlite3_value_double(argv[0])).*Part);
}

double serial_now(bool with_time) {
    const QDateTime now = QDateTime::currentDateTime();
    // Current local time; without with_time, hour, minute and second keep DateTime's own defaults.
    DateTime dt{now.date().year(), now.date().month(), now.date().day()};
    if (with_time) {
        dt.hour = now.time().hour();
        dt.minute = now.time().minute();
        dt.second = now.time().second();
    }
    return datetime_to_serial(dt);
}

void date_function(sqlite3_context* ctx, int, sqlite3_value**) {
    sqlite3_result_double(ctx, serial_now(false));
}
void now_function(sqlite3_context* ctx, int, sqlite3_value**) {
    sqlite3_result_double(ctx, serial_now(true));
}

// Nz(v[, instead]): NULL becomes the second argument, or the empty text.
void nz_function(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // sqlite3_result_value keeps the argument's type, so Nz(5) stays an integer.
    if (sqlite3_value_type(argv[0]) != SQLITE_NULL) return sqlite3_result_value(ctx, argv[0]);
    if (argc > 1) return sqlite3_result_value(ctx, argv[1]);
    sqlite3_result_text16(ctx, u"", 0, SQLITE_STATIC);
}

void val_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    // leading_number reads the number at the start of the text; the result is always a double.
    sqlite3_result_double(ctx, leading_number(text_arg(argv[0])));
}

// Int() rounds down, Fix() toward zero.
template <double (*F)(double)>
void rounding_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    sqlite3_result_double(ctx, F(sqlite3_value_double(argv[0])));
}
double floor_of(double v) {
    return std::floor(v);
}
double trunc_of(double v) {
    return std::trunc(v);
}

// Jet's &: NULL on one side counts as the empty text; NULL on both stays NULL.
void cat_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const bool null0 = sqlite3_value_type(argv[0]) == SQLITE_NULL;
    const bool null1 = sqlite3_value_type(argv[1]) == SQLITE_NULL;
    if (null0 && null1) return sqlite3_result_null(ctx);
    // 'a' & NULL gives 'a'; numbers are joined in their text form.
    result_text(ctx,
                (null0 ? QString() : text_arg(argv[0])) + (null1 ? QString() : text_arg(argv[1])));
}

struct Function {
    const char* name;
    int args;
    void (*call)(sqlite3_context*, int, sqlite3_value**);
};

} // namespace

// jet_left and jet_right carry the names that translate_jet writes for Left and Right. mid and nz
// each appear with two argument counts, and SQLite keeps these apart.
void add_jet_functions(sqlite3* db) {
    static const Function functions[] = {
        {"jet_cat", 2, cat_function},
        {"len", 1, len_function},
        {"jet_left", 2, text_function<left_of>},
        {"jet_right", 2, text_function<right_of>},
        {"mid", 2, text_function<mid_of>},
        {"mid", 3, text_function<mid_of>},
        {"ucase", 1, text_function<upper_of>},
        {"lcase", 1, text_function<lower_of>},
        {"year", 1, date_part<&DateTime::year>},
        {"month", 1, date_part<&DateTime::month>},
        {"day", 1, date_part<&DateTime::day>},
        {"hour", 1, date_part<&DateTime::hour>},
        {"minute", 1, date_part<&DateTime::minute>},
        {"second", 1, date_part<&DateTime::second>},
        {"date", 0, date_function},
        {"now", 0, now_function},
        {"nz", 1, nz_function},
        {"nz", 2, nz_function},
        {"val", 1, val_function},
        {"int", 1, rounding_function<floor_of>},
        {"fix", 1, rounding_function<trunc_of>},
    };
    for (const Function& f : functions) {
        // date and now depend on the clock, so they are not marked deterministic; qstrcmp is
        // nonzero when the name differs.
        const int flags =
            SQLITE_UTF16 |
            (qstrcmp(f.name, "date") && qstrcmp(f.name, "now") ? SQLITE_DETERMINISTIC : 0);
        sqlite3_create_function_v2(db, f.name, f.args, flags, nullptr, f.call, nullptr, nullptr,
                                   nullptr);
    }
}

} // namespace vx::odbc
