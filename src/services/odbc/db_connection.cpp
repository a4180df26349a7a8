/*
 * Opens a workbook or Access file through a DataSource picked by the connect string's Driver item,
 * and runs single-table SELECTs on it through integer record-set handles. A query splits the SQL
 * into its table and clauses, loads that table's rows once into a per-table cache, runs the SELECT
 * into a RecordSet and returns a new handle. at_end, first, next and read then walk that set by
 * handle. open, open_access, query, execute and the commit in close run inside guarded, so a
 * thrown exception becomes a false or 0 result with last_error set. Replacing or closing the
 * source drops every record set and cached table together.
 */
#include "db_connection.h"

#include "connect_string.h"
#include "data_source.h"
#include "jet_sql.h"
#include "password_cache.h"
#include "select_runner.h"

#include "services/common/prompter.h"

#include <QFileInfo>
#include <QHash>

#include <functional>
#include <map>

namespace vx {

namespace {

// One query's result and its cursor; position counts from 0, and position equal to row_count means
// past the end.
struct RecordSet {
    odbc::QueryResult result;
    qsizetype position = 0;
};

} // namespace

struct DbConnection::Impl {
    Prompter* prompter = nullptr;
    std::unique_ptr<odbc::DataSource> source;
    // Rows already read, by table name as the SELECT gave it; dropped when a statement
    // may have changed them.
    QHash<QString, std::shared_ptr<const odbc::TableRows>> loaded;
    // Handle to record set; an entry lasts until close_recordset, or until the source is replaced
    // or closed.
    std::map<int, RecordSet> record_sets;
    // Starts at 1 because 0 is query's failure result.
    int next_handle = 1;
    QString last_error;

    // Record sets and cached rows come from the old source, so they are cleared before the new one
    // is installed; a null argument leaves the connection closed.
    void replace_source(std::unique_ptr<odbc::DataSource> s) {
        record_sets.clear();
        loaded.clear();
        source = std::move(s);
    }

    // Opens the file with one password: null with `rejected` set when it is missing or
    // wrong.
    using Opener = std::function<std::unique_ptr<odbc::DataSource>(const QString& password,
                                                                   bool* rejected, QString* error)>;
    // What the driver's password box and its failures say, for one kind of file.
    struct PasswordTexts {
        QString prompt; // %1: the path
        QString title;
        QString none_typed;
        QString wrong;
    };
    std::unique_ptr<odbc::DataSource>
    open_with_password(const QString& path, const odbc::ConnectString& cs, const Opener& open,
                       const PasswordTexts& texts, QString* error);
    // Null for an unknown handle; each handle-taking method turns that into an empty or ended
    // record set.
    RecordSet* find(int handle) {
        auto it = record_sets.find(handle);
        return it == record_sets.end() ? nullptr : &it->second;
    }
};

// Like the real driver, only what the connect string lacks is asked for: a password item
// is used as given; without one, the password that opened this file earlier in this run,
// else the user is asked once in a masked box.
std::unique_ptr<odbc::DataSource>
DbConnection::Impl::open_with_password(const QString& path, const odbc::ConnectString& cs,
                                       const Opener& open, const PasswordTexts& texts,
                                       QString* error) {
    bool rejected = false;
    // A PWD item, even an empty one, is the only password tried: no remembered password and no
    // prompt follow.
    if (cs.has(QStringLiteral("PWD"))) {
        const QString pwd = cs.value(QStringLiteral("PWD"));
        auto s = open(pwd, &rejected, error);
        // An empty password is never stored, since empty means none.
        if (s && !pwd.isEmpty()) odbc::remember_password(path, pwd);
        // A rejection replaces the engine's message with the wrong-password text for this kind of
        // file.
        if (rejected) *error = texts.wrong;
        return s;
    }
    // Trying without a password first lets files that have none open without asking; a failure
    // that is not a rejection is returned as it is.
    auto s = open(QString(), &rejected, error);
    if (s || !rejected) return s;

    QString remembered;
    // Tried only after the empty password was rejected; if this one is rejected too, the user is
    // asked.
    if (odbc::remembered_password(path, &remembered)) {
        s = open(remembered, &rejected, error);
        if (s || !rejected) return s;
    }
    QString typed;
    // The path fills %1 of the prompt, and the final true asks for masked input; no prompter, or
    // input returning false, ends with the none-typed text.
    if (!prompter || !prompter->input(texts.prompt.arg(path), texts.title, typed, true)) {
        *error = texts.none_typed;
        return nullptr;
    }
    s = open(typed, &rejected, error);
    if (s) odbc::remember_password(path, typed);
    if (rejected) *error = texts.wrong;
    return s;
}

DbConnection::DbConnection(Prompter* prompter) : d(std::make_unique<Impl>()) {
    d->prompter = prompter;
}

DbConnection::~DbConnection() = default;

void DbConnection::set_prompter(Prompter* prompter) {
    d->prompter = prompter;
}

namespace {

// Engines report failures by their results; anything they throw all the same (memory
// running out on a huge file) is turned into a failed call here.
template <typename F, typename R> R guarded(QString& last_error, R failed, F&& body) {
    // The body's result passes through unchanged. On a throw, last_error gets a fixed text rather
    // than the exception's own, and `failed` is returned.
    try {
        return body();
    } catch (const std::bad_alloc&) {
        last_error = QStringLiteral("内存不足");
    } catch (...) {
        last_error = QStringLiteral("读取数据时出现意外错误");
    }
    return failed;
}

// A file to open must be a file; a folder of that name is named as such.
bool file_is_there(const QString& path, QString* error) {
    const QFileInfo info(path);
    // An empty path fails here and is reported as a missing file; a folder gets its own message.
    if (!path.isEmpty() && info.isFile()) return true;
    *error = !path.isEmpty() && info.isDir() ? QStringLiteral("%1 是一个文件夹，不是文件").arg(path)
                                             : QStringLiteral("文件不存在：%1").arg(path);
    return false;
}

} // namespace

bool DbConnection::open(const QString& connect_string) {
    return guarded(d->last_error, false, [&] { return open_unguarded(connect_string); });
}

bool DbConnection::open_unguarded(const QString& connect_string) {
    const odbc::ConnectString cs = odbc::ConnectString::parse(connect_string);
    // value strips the braces, so Driver={Microsoft Excel Driver (*.xls)} gives the bare name that
    // driver_kind reads.
    const QString driver = cs.value(QStringLiteral("Driver"));
    const odbc::DriverKind kind = odbc::driver_kind(driver);
    if (kind == odbc::DriverKind::Unknown) {
        d->last_error = driver.isEmpty() ? QStringLiteral("连接字符串中没有指定驱动程序")
                                         : QStringLiteral("不支持的驱动程序：%1").arg(driver);
        return false;
    }
    // DBQ is the file path, e.g. c:\a.xls; the file is checked before any engine runs.
    const QString path = cs.value(QStringLiteral("DBQ"));
    if (!file_is_there(path, &d->last_error)) return false;
    QString error;
    std::unique_ptr<odbc::DataSource> s;
    if (kind == odbc::DriverKind::Workbook) {
        // Past the Unknown check, kind is Workbook or Access. The opener holds path by reference
        // and is called only inside this call.
        s = d->open_with_password(
            path, cs,
            [&path](const QString& pwd, bool* rejected, QString* e) {
                return odbc::open_workbook_source(path, pwd, rejected, e);
            },
            {QStringLiteral("工作簿[%1]有密码，请输入密码："), QStringLiteral("输入工作簿密码"),
             QStringLiteral("工作簿有密码，没有输入密码"), QStringLiteral("工作簿密码不正确")},
            &error);
    } else {
        s = d->open_with_password(
            path, cs,
            [&path](const QString& pwd, bool* rejected, QString* e) {
                return odbc::open_access_source(path, pwd, rejected, e);
            },
            {QStringLiteral("数据库[%1]有密码，请输入密码："), QStringLiteral("输入数据库密码"),
             QStringLiteral("数据库有密码，没有输入密码"), QStringLiteral("数据库密码不正确")},
            &error);
    }
    if (!s) {
        d->last_error = error;
        return false;
    }
    // Only a successful open lets go of what was open.
    d->replace_source(std::move(s));
    // A success clears any earlier failure text.
    d->last_error.clear();
    return true;
}

// Goes through open, so a protected file gets the PWD-item, remembered-password and prompt steps
// of any Access connect string.
bool DbConnection::open_mdb(const QString& path) {
    return open(mdb_connect_string(path));
}

bool DbConnection::open_access(const QString& path, const QString& password) {
    return guarded(d->last_error, false, [&] { return open_access_unguarded(path, password); });
}

// One attempt with exactly the given password: nothing remembered is tried and nobody is asked.
bool DbConnection::open_access_unguarded(const QString& path, const QString& password) {
    if (!file_is_there(path, &d->last_error)) return false;
    bool rejected = false;
    QString error;
    auto s = odbc::open_access_source(path, password, &rejected, &error);
    if (!s) {
        d->last_error = rejected ? QStringLiteral("数据库密码不正确") : error;
        return false;
    }
    // Stored so that a later open of the same path by connect string need not ask.
    if (!password.isEmpty()) odbc::remember_password(path, password);
    d->replace_source(std::move(s));
    d->last_error.clear();
    return true;
}

bool DbConnection::open_source(std::unique_ptr<odbc::DataSource> source) {
    // A null source is refused, and the current connection and last_error stay as they were.
    if (!source) return false;
    d->replace_source(std::move(source));
    d->last_error.clear();
    return true;
}

// For C:\data\x.mdb this gives ODBC;DBQ=C:\data\x.mdb;DefaultDir=C:\data;Driver={Microsoft Access
// Driver (*.mdb)};FIL=MS Access; and a path without a backslash gets no DefaultDir item.
QString DbConnection::mdb_connect_string(const QString& path) {
    QString s = QStringLiteral("ODBC;DBQ=") + path;
    const qsizetype slash = path.lastIndexOf(u'\\');
    if (slash >= 0) s += QStringLiteral(";DefaultDir=") + path.left(slash);
    s += QStringLiteral(";Driver={Microsoft Access Driver (*.mdb)};FIL=MS Access;");
    return s;
}

int DbConnection::query(const QString& sql) {
    return guarded(d->last_error, 0, [&] { return query_unguarded(sql); });
}

int DbConnection::query_unguarded(const QString& sql) {
    // Blank SQL returns 0 and leaves last_error as it was.
    if (sql.trimmed().isEmpty()) return 0;
    if (!d->source) {
        d->last_error = QStringLiteral("没有打开的连接");
        return 0;
    }
    odbc::SelectParts parts;
    if (!odbc::split_select(sql, &parts)) {
        d->last_error = QStringLiteral("不是对一个表的 SELECT 语句");
        return 0;
    }
    // The cache key is lowercased, so [Sheet1$] and [sheet1$] share one load; load itself receives
    // the name as written.
    std::shared_ptr<const odbc::TableRows> table = d->loaded.value(parts.table.toLower());
    QString error;
    if (!table) {
        table = d->source->load(parts.table, &error);
        if (!table) {
            d->last_error = error;
            return 0;
        }
        // Only loads that succeed are cached, so a failed table is tried again by the next query.
        d->loaded.insert(parts.table.toLower(), table);
    }
    RecordSet rs;
    if (!odbc::run_select(table, parts, &rs.result, &error)) {
        d->last_error = error;
        return 0;
    }
    // Each successful query gets a new handle; the counter goes back to 1 rather than reach 0 or
    // below.
    const int handle = d->next_handle++;
    if (d->next_handle <= 0) d->next_handle = 1;
    d->record_sets[handle] = std::move(rs);
    return handle;
}

bool DbConnection::execute(const QString& statement) {
    return guarded(d->last_error, false, [&] { return execute_unguarded(statement); });
}

bool DbConnection::execute_unguarded(const QString& statement) {
    if (!d->source) {
        d->last_error = QStringLiteral("没有打开的连接");
        return false;
    }
    QString error;
    // The cache is dropped before the statement runs, even one that then fails, because the source
    // may have changed rows. Record sets already handed out are kept and go on reading their
    // earlier results.
    d->loaded.clear();
    if (!d->source->execute(statement, &error)) {
        d->last_error = error;
        return false;
    }
    return true;
}

bool DbConnection::at_end(int handle) const {
    const RecordSet* rs = d->find(handle);
    // An unknown handle reads as at the end, so a loop over the 0 from a failed query runs no
    // times.
    return !rs || rs->position >= rs->result.row_count();
}

void DbConnection::first(int handle) {
    if (RecordSet* rs = d->find(handle)) rs->position = 0;
}

void DbConnection::next(int handle) {
    RecordSet* rs = d->find(handle);
    // Stops at row_count, so calling next past the end changes nothing.
    if (rs && rs->position < rs->result.row_count()) ++rs->position;
}

Value DbConnection::read(int handle, int column) const {
    const RecordSet* rs = d->find(handle);
    // An unknown handle, or a cursor past the last row, also gives the empty text. column is
    // 1-based: read(h, 1) takes result column 0.
    if (!rs || column < 1 || column > rs->result.column_count() ||
        rs->position >= rs->result.row_count())
        return Value::text(QString());
    Value v = rs->result.value(rs->position, column - 1);
    return v.is_null() ? Value::text(QString()) : v;
}

QStringList DbConnection::column_names(int handle) const {
    const RecordSet* rs = d->find(handle);
    return rs ? rs->result.column_names : QStringList();
}

void DbConnection::close_recordset(int handle) {
    d->record_sets.erase(handle);
}

bool DbConnection::close() {
    // With nothing open, close succeeds at once.
    if (!d->source) return true;
    QString error;
    // commit runs under guarded with its own error text, so a throw becomes a failed close.
    const bool ok = guarded(error, false, [&] { return d->source->commit(&error); });
    if (!ok) d->last_error = error;
    // The source is released whether or not commit worked, so the connection ends up closed either
    // way.
    d->replace_source(nullptr);
    return ok;
}

bool DbConnection::is_open() const {
    return d->source != nullptr;
}

QStringList DbConnection::table_names() const {
    // Not run under guarded, unlike open and query.
    return d->source ? d->source->table_names() : QStringList();
}

QString DbConnection::last_error() const {
    return d->last_error;
}

} // namespace vx
