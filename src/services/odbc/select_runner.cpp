/*
 * Runs one split Jet SELECT over a TableRows by showing the rows to an in-memory SQLite database
 * as a read-only virtual table named src. run_select translates the list and the rest from Jet,
 * and answers a bare SELECT * with no clauses by listing row numbers without SQL. Otherwise it
 * opens a connection, registers the jet collation, Jet's LIKE, the Jet functions and the module,
 * creates src, and only then installs the authorizer and the step budget before preparing the
 * query. Result columns that come straight from a table column are kept as row number and source
 * column and read back from the table; all others are copied into computed_. Texts and bytes reach
 * SQLite without copies, so the table must outlive the statement.
 */
#include "select_runner.h"

#include "jet_functions.h"

#include <sqlite3.h>

#include <cmath>

namespace vx::odbc {

namespace {

// ---- The rows as a read-only virtual table -------------------------------------------------

struct SourceTable {
    // The SQLite part comes first, so the sqlite3_vtab pointer SQLite hands back can be cast back
    // to SourceTable.
    sqlite3_vtab base{};
    // Borrowed from the module's aux pointer; never freed here.
    const TableRows* rows = nullptr;
};

struct SourceCursor {
    sqlite3_vtab_cursor base{};
    // 0-based index into the table, also reported as the rowid.
    qsizetype row = 0;
};

// Example: a"b becomes "a""b".
QString quote_name(const QString& name) {
    QString q = name;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

// aux is the table given to sqlite3_create_module_v2; columns are declared in the table's order,
// so a column index from SQLite is a table column index.
int source_connect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char**) {
    const auto* rows = static_cast<const TableRows*>(aux);
    QStringList columns;
    // Texts compare as Jet compares them, without regard to case.
    for (const QString& name : rows->column_names)
        columns << quote_name(name) + " COLLATE jet";
    // A table with no columns still needs one column to be declared; a hidden one stays out of
    // SELECT *.
    if (columns.isEmpty()) columns << QStringLiteral("vx_no_column HIDDEN");
    const QByteArray decl = ("CREATE TABLE x(" + columns.join(u',') + ')').toUtf8();
    const int rc = sqlite3_declare_vtab(db, decl.constData());
    if (rc != SQLITE_OK) return rc;
    // Allocated only after the declaration succeeds; freed by source_disconnect.
    auto* table = new SourceTable;
    table->rows = rows;
    *out = &table->base;
    return SQLITE_OK;
}

int source_disconnect(sqlite3_vtab* vtab) {
    delete reinterpret_cast<SourceTable*>(vtab);
    return SQLITE_OK;
}

// No constraint is used, so every plan is a full scan costed by the row count; the +1 keeps an
// empty table's cost above zero.
int source_best_index(sqlite3_vtab* vtab, sqlite3_index_info* info) {
    const qsizetype n = reinterpret_cast<SourceTable*>(vtab)->rows->row_count();
    info->estimatedCost = static_cast<double>(n) + 1;
    info->estimatedRows = static_cast<sqlite3_int64>(n);
    return SQLITE_OK;
}

int source_open(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
    *out = &(new SourceCursor)->base;
    return SQLITE_OK;
}

int source_close(sqlite3_vtab_cursor* cur) {
    delete reinterpret_cast<SourceCursor*>(cur);
    return SQLITE_OK;
}

// The arguments are ignored because best_index asked for none; each scan restarts at row 0.
int source_filter(sqlite3_vtab_cursor* cur, int, const char*, int, sqlite3_value**) {
    reinterpret_cast<SourceCursor*>(cur)->row = 0;
    return SQLITE_OK;
}

int source_next(sqlite3_vtab_cursor* cur) {
    ++reinterpret_cast<SourceCursor*>(cur)->row;
    return SQLITE_OK;
}

const TableRows& rows_of(sqlite3_vtab_cursor* cur) {
    return *reinterpret_cast<SourceTable*>(cur->pVtab)->rows;
}

int source_eof(sqlite3_vtab_cursor* cur) {
    // With zero rows the scan ends at once.
    return reinterpret_cast<SourceCursor*>(cur)->row >= rows_of(cur).row_count();
}

// How a value takes part in comparisons: numbers as numbers, logicals as Jet's -1 and 0,
// date-times as their serial day number (so #date# literals compare with them).
int source_column(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int col) {
    const TableRows& t = rows_of(cur);
    // eof was checked first, so the row is inside the table.
    const ValueRef ref = t.value_ref(reinterpret_cast<SourceCursor*>(cur)->row, col);
    if (ref.is_text) {
        const QStringView s = ref.text;
        // numeric_text may be shorter than the column list. Example: a Currency text "12.50" goes
        // in as the number 12.5; a text that does not parse falls through and goes in as text.
        if (static_cast<size_t>(col) < t.numeric_text.size() && t.numeric_text[col]) {
            bool ok = false;
            const double d = s.toDouble(&ok);
            if (ok) {
                sqlite3_result_double(ctx, d);
                return SQLITE_OK;
            }
        }
        // The table outlives the statement, so SQLite may point into the text.
        sqlite3_result_text16(ctx, s.isEmpty() ? u"" : s.utf16(), static_cast<int>(s.size() * 2),
                              SQLITE_STATIC);
        // The length is in bytes, two per UTF-16 unit; an empty text gets a non-null pointer.
        return SQLITE_OK;
    }
    const Value& v = ref.value;
    using K = Value::Kind;
    switch (v.kind()) {
    case K::Null:
        sqlite3_result_null(ctx);
        break;
    case K::UInt8:
        sqlite3_result_int(ctx, v.as_uint8());
        break;
    case K::Int16:
        sqlite3_result_int(ctx, v.as_int16());
        break;
    case K::Int32:
        sqlite3_result_int(ctx, v.as_int32());
        break;
    case K::Int64:
        sqlite3_result_int64(ctx, v.as_int64());
        break;
    case K::Single:
    case K::Double: {
        // Whole numbers go in as integers so that joining them to text reads "3", not
        // "3.0"; comparisons and sorting are the same either way.
        const double d = v.to_double();
        // Below 9.0e15 every whole double converts to int64 exactly. Example: 3.0 goes in as 3,
        // 2.5 stays a double; NaN fails the first test and infinity the second, so both stay
        // doubles.
        if (std::trunc(d) == d && std::fabs(d) < 9.0e15)
            sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(d));
        else
            sqlite3_result_double(ctx, d);
        break;
    }
    case K::Bool:
        // The same -1 and 0 that translate_jet writes for True and False, so comparisons with them
        // match.
        sqlite3_result_int(ctx, v.as_bool() ? -1 : 0);
        break;
    case K::DateTime:
        sqlite3_result_double(ctx, datetime_to_serial(v.as_datetime()));
        break;
    case K::Text: // given in place above
        break;
    case K::Bytes: {
        // The table holds the same bytes, shared, for as long as the statement runs.
        const QByteArray& b = v.as_bytes();
        sqlite3_result_blob(ctx, b.constData(), static_cast<int>(b.size()), SQLITE_STATIC);
        break;
    }
    }
    return SQLITE_OK;
}

int source_rowid(sqlite3_vtab_cursor* cur, sqlite3_int64* rowid) {
    *rowid = reinterpret_cast<SourceCursor*>(cur)->row;
    return SQLITE_OK;
}

// There is no xUpdate, so SQLite refuses writes to src; create and destroy share connect and
// disconnect because nothing is stored.
sqlite3_module make_source_module() {
    sqlite3_module m{};
    m.iVersion = 1;
    m.xCreate = source_connect;
    m.xConnect = source_connect;
    m.xBestIndex = source_best_index;
    m.xDisconnect = source_disconnect;
    m.xDestroy = source_disconnect;
    m.xOpen = source_open;
    m.xClose = source_close;
    m.xFilter = source_filter;
    m.xNext = source_next;
    m.xEof = source_eof;
    m.xColumn = source_column;
    m.xRowid = source_rowid;
    return m;
}

// Built once and shared by every query; each query's table arrives as the aux pointer.
const sqlite3_module source_module = make_source_module();

// ---- Jet's text rules ------------------------------------------------------------------

QStringView text16(const void* p, int bytes) {
    // Bytes are halved into UTF-16 units.
    return QStringView(static_cast<const QChar*>(p), bytes / 2);
}

// Named by every declared column of src, so =, < and ORDER BY on them ignore case: 'abc' = 'ABC'
// holds.
int jet_collate(void*, int n1, const void* a, int n2, const void* b) {
    return text16(a, n1).compare(text16(b, n2), Qt::CaseInsensitive);
}

void free_pattern(void* p) {
    delete static_cast<LikePattern*>(p);
}

// x LIKE p calls like(p, x).
void like_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // NULL on either side gives NULL, as SQL's LIKE does.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // Slot 0 keeps the parsed pattern for argument 0 while SQLite finds it unchanged, so a
    // constant pattern is parsed once rather than per row.
    auto* pattern = static_cast<LikePattern*>(sqlite3_get_auxdata(ctx, 0));
    if (!pattern) {
        // Read as UTF-16, the encoding the function was registered with.
        const void* p = sqlite3_value_text16(argv[0]);
        pattern = new LikePattern(text16(p, sqlite3_value_bytes16(argv[0])));
        sqlite3_set_auxdata(ctx, 0, pattern, free_pattern);
        // Read back because sqlite3_set_auxdata may already have called free_pattern; the first
        // pointer must not be used.
        pattern = static_cast<LikePattern*>(sqlite3_get_auxdata(ctx, 0));
        if (!pattern) { // SQLite may drop auxiliary data at once; match without the cache
            const void* p2 = sqlite3_value_text16(argv[0]);
            const LikePattern once(text16(p2, sqlite3_value_bytes16(argv[0])));
            const void* t = sqlite3_value_text16(argv[1]);
            sqlite3_result_int(ctx, once.matches(text16(t, sqlite3_value_bytes16(argv[1]))));
            return;
        }
    }
    const void* t = sqlite3_value_text16(argv[1]);
    sqlite3_result_int(ctx, pattern->matches(text16(t, sqlite3_value_bytes16(argv[1]))));
}

// The user's text may only read: no PRAGMA, ATTACH, writes or extensions.
int read_only_authorizer(void*, int action, const char*, const char* name, const char*,
                         const char*) {
    // Denying an action makes the statement fail to prepare, and that failure is reported as the
    // query's error.
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        // Compared without regard to case, since SQL function names ignore case.
        return name && qstricmp(name, "load_extension") == 0 ? SQLITE_DENY : SQLITE_OK;
    default:
        return SQLITE_DENY;
    }
}

// A runaway statement (a recursive query that never ends) is stopped rather than
// holding the program forever.
int stop_runaway(void* counter) {
    auto* left = static_cast<long long*>(counter);
    // Returning nonzero interrupts the statement, and sqlite3_step then gives SQLITE_INTERRUPT.
    return --*left < 0 ? 1 : 0;
}

struct Database {
    sqlite3* db = nullptr;
    // Closes the connection on every return path of run_select, including a failed open.
    ~Database() { sqlite3_close(db); }
};

QString sqlite_message(sqlite3* db) {
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// Integers that fit 32 bits become int32, others int64; SQL NULL becomes an empty Value.
Value value_from_sqlite(sqlite3_stmt* st, int col) {
    switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER: {
        const sqlite3_int64 v = sqlite3_column_int64(st, col);
        if (v >= INT32_MIN && v <= INT32_MAX) return Value::int32(static_cast<std::int32_t>(v));
        return Value::int64(v);
    }
    case SQLITE_FLOAT:
        return Value::real(sqlite3_column_double(st, col));
    case SQLITE_TEXT: {
        const void* p = sqlite3_column_text16(st, col);
        // Copied, because SQLite's text is valid only until the next step.
        return Value::text(text16(p, sqlite3_column_bytes16(st, col)).toString());
    }
    case SQLITE_BLOB: {
        const void* p = sqlite3_column_blob(st, col);
        return Value::bytes(QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(st, col)));
    }
    default:
        return {};
    }
}

// A name for the row number that no column of the table hides.
QString rowid_name(const TableRows& t) {
    // Tries the three names SQLite gives the row number; a table column of the same name hides it.
    // When all three are taken the result is empty, and run_select then copies every value.
    for (const char* n : {"rowid", "oid", "_rowid_"}) {
        bool taken = false;
        for (const QString& c : t.column_names)
            taken = taken || c.compare(QLatin1String(n), Qt::CaseInsensitive) == 0;
        if (!taken) return QLatin1String(n);
    }
    return {};
}

} // namespace

qsizetype QueryResult::row_count() const {
    return static_cast<qsizetype>(rows_.size());
}

Value QueryResult::value(qsizetype row, int column) const {
    // Out-of-range positions read as NULL.
    if (row < 0 || row >= row_count() || column < 0 || column >= column_count()) return {};
    const int source = source_column_[static_cast<size_t>(column)];
    const qsizetype table_row = rows_[static_cast<size_t>(row)];
    // A column with a source and a row with a number are read from the table; otherwise from
    // computed_.
    if (source >= 0 && table_row >= 0) return table_->value(table_row, source);
    const auto& values = computed_[static_cast<size_t>(row)];
    return static_cast<size_t>(column) < values.size() ? values[static_cast<size_t>(column)]
                                                       : Value();
}

// On failure error is set and out is left as it was.
bool run_select(const std::shared_ptr<const TableRows>& table, const SelectParts& select,
                QueryResult* out, QString* error) {
    QueryResult result;
    result.table_ = table;
    // Only an exact "*" (blanks around it allowed) counts; "t.*" or a listed column goes through
    // SQL.
    const bool whole_rows = select.select_list.trimmed() == QLatin1String("*") && !select.distinct;

    QString rest;
    QString list;
    // An unclosed literal or bracket in either part ends the query here.
    if (!translate_jet(select.rest, &rest) || !translate_jet(select.select_list, &list)) {
        *error = QStringLiteral("SQL 语句中的引号或方括号没有配对");
        return false;
    }

    // The common load, a whole sheet or table in its own order, needs no SQL at all.
    if (whole_rows && rest.trimmed().isEmpty()) {
        result.column_names = table->column_names;
        for (int c = 0; c < table->column_count(); ++c)
            result.source_column_.push_back(c);
        qsizetype n = table->row_count();
        // TOP 0 gives no rows.
        if (select.top >= 0) n = std::min<qsizetype>(n, select.top);
        result.rows_.reserve(static_cast<size_t>(n));
        for (qsizetype r = 0; r < n; ++r)
            result.rows_.push_back(r);
        *out = std::move(result);
        return true;
    }

    Database base;
    if (sqlite3_open16(u":memory:", &base.db) != SQLITE_OK) {
        *error = QStringLiteral("无法建立查询所需的内存数据库");
        return false;
    }
    sqlite3* db = base.db;
    // With double-quoted strings off in DML, a "name" from translate_jet always means a column and
    // never turns into a string when no column matches.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    // Registered before src is created, since its declared columns name this collation.
    sqlite3_create_collation_v2(db, "jet", SQLITE_UTF16, nullptr, jet_collate, nullptr);
    // Replaces the two-argument LIKE, so x LIKE p uses Jet's wildcards and ignores case.
    sqlite3_create_function_v2(db, "like", 2, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr,
                               like_function, nullptr, nullptr, nullptr);
    add_jet_functions(db);
    // SQLite takes a plain pointer; the table is only read. No destructor is given, so the table
    // is not owned here.
    sqlite3_create_module_v2(db, "vx_rows", &source_module, const_cast<TableRows*>(table.get()),
                             nullptr);
    // Created before the authorizer is installed, which would deny this statement.
    if (sqlite3_exec(db, "CREATE VIRTUAL TABLE src USING vx_rows", nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
        *error = sqlite_message(db);
        return false;
    }
    sqlite3_set_authorizer(db, read_only_authorizer, nullptr);
    // About 2,000 steps per row is far more than filtering and sorting take.
    long long budget = 10000 + static_cast<long long>(table->row_count()) * 2;
    // The handler runs every 1,000 steps. Example: 1,000 rows give a budget of 12,000 calls, about
    // 12 million steps.
    sqlite3_progress_handler(db, 1000, stop_runaway, &budget);

    // Without an alias the table's own name stands for src, so names qualified by the table
    // resolve. Example: FROM Orders gives src AS "Orders".
    const QString alias = quote_name(select.alias.isEmpty() ? select.table : select.alias);
    const QString rowid = rowid_name(*table);
    // LIMIT follows the rest, so TOP counts rows after WHERE and ORDER BY.
    const QString limit = select.top >= 0 ? QStringLiteral(" LIMIT %1").arg(select.top) : QString();
    QString sql;
    // Without DISTINCT each result row stems from one table row: its number comes along,
    // so columns shown as they are keep their values exactly.
    const bool with_row = !select.distinct && !rowid.isEmpty();
    // Example: SELECT * FROM T WHERE a > 1 becomes SELECT "T".rowid FROM src AS "T" WHERE a > 1;
    // only row numbers come back.
    if (whole_rows && with_row)
        sql = QStringLiteral("SELECT %1.%2 FROM src AS %1 %3%4").arg(alias, rowid, rest, limit);
    else
        sql = QStringLiteral("SELECT %1%2%3 FROM src AS %4 %5%6")
                  .arg(select.distinct ? QStringLiteral("DISTINCT ") : QString(), list,
                       with_row ? QStringLiteral(", %1.%2").arg(alias, rowid) : QString(), alias,
                       rest, limit);

    sqlite3_stmt* st = nullptr;
    const void* tail = nullptr;
    // A text holding no statement leaves st null, and that is refused too.
    if (sqlite3_prepare16_v2(db, sql.utf16(), static_cast<int>(sql.size() * 2), &st, &tail) !=
            SQLITE_OK ||
        !st) {
        *error = sqlite_message(db);
        sqlite3_finalize(st);
        return false;
    }
    // One statement only: anything after it but blanks and semicolons is refused.
    const QString after = QString(static_cast<const QChar*>(tail));
    for (QChar c : after) {
        if (!c.isSpace() && c != u';') {
            *error = QStringLiteral("一次只能执行一条查询语句");
            sqlite3_finalize(st);
            return false;
        }
    }

    // The extra row-number column is not a result column.
    const int columns = sqlite3_column_count(st) - (with_row && !whole_rows ? 1 : 0);
    if (whole_rows && with_row) {
        result.column_names = table->column_names;
        for (int c = 0; c < table->column_count(); ++c)
            result.source_column_.push_back(c);
    } else {
        for (int c = 0; c < columns; ++c) {
            // The name SQLite gives the column: its AS name, or the expression's text.
            result.column_names << QString(static_cast<const QChar*>(sqlite3_column_name16(st, c)));
            int source = -1;
            const char* origin_table = sqlite3_column_table_name(st, c);
            const void* origin = sqlite3_column_origin_name16(st, c);
            // Only a plain column reference reports src as its origin. Example: in SELECT a, a + 1
            // the first maps to its table column and the second gets -1 and is computed.
            if (origin_table && qstrcmp(origin_table, "src") == 0 && origin) {
                const QString name(static_cast<const QChar*>(origin));
                for (int k = 0; k < table->column_count() && source < 0; ++k)
                    if (table->column_names[k].compare(name, Qt::CaseInsensitive) == 0) source = k;
            }
            // Without a row number a source cannot be read back, so every value is copied.
            result.source_column_.push_back(with_row ? source : -1);
        }
    }

    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (whole_rows && with_row) {
            result.rows_.push_back(static_cast<qsizetype>(sqlite3_column_int64(st, 0)));
            continue;
        }
        // The row number sits in the extra column at index columns.
        result.rows_.push_back(with_row ? static_cast<qsizetype>(sqlite3_column_int64(st, columns))
                                        : -1);
        std::vector<Value> values;
        values.reserve(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c)
            values.push_back(result.source_column_[static_cast<size_t>(c)] >= 0
                                 ? Value()
                                 : value_from_sqlite(st, c));
        result.computed_.push_back(std::move(values));
    }
    // Anything but SQLITE_DONE fails; an interrupt from stop_runaway gets its own message.
    if (rc != SQLITE_DONE) {
        *error =
            rc == SQLITE_INTERRUPT ? QStringLiteral("查询运行过久，已停止") : sqlite_message(db);
        sqlite3_finalize(st);
        return false;
    }
    sqlite3_finalize(st);
    *out = std::move(result);
    return true;
}

} // namespace vx::odbc
