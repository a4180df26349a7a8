/*
 * Implements ADODB.Connection and ADODB.Recordset as Dispatch objects that answer members by
 * case-insensitive name. A connection opens a DbConnection, as an Access file when a Jet or ACE
 * provider is named and as the connect string as it stands otherwise, and hands out record sets
 * over Rows. QueryRows walks a query cursor on the shared DbConnection; FixedRows walks rows built
 * in memory for OpenSchema. Fields, field and error objects are made fresh on each get and share
 * the rows or the error list through shared pointers, so they see later moves and clears.
 */
#include "ado_server.h"

#include "services/odbc/connect_string.h"
#include "services/odbc/db_connection.h"
#include "services/odbc/password_cache.h"

#include <QDateTime>

#include <vector>

namespace vx {

namespace {

// Member names match regardless of case, so "eof", "EOF" and "Eof" reach the same branch.
bool is(const QString& member, const char* name) {
    return member.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Object results travel as a QVariant holding a DispatchPtr, which is the form the automation
// layer unwraps.
QVariant object(DispatchPtr p) {
    return QVariant::fromValue(std::move(p));
}

// Small integers widen to int, Int64 becomes qlonglong, Single and Double both become double, and
// Null gives an invalid QVariant.
QVariant to_variant(const Value& v) {
    using K = Value::Kind;
    switch (v.kind()) {
    case K::Null:
        return {};
    case K::UInt8:
        return int(v.as_uint8());
    case K::Int16:
        return int(v.as_int16());
    case K::Int32:
        return int(v.as_int32());
    case K::Int64:
        return qlonglong(v.as_int64());
    case K::Single:
    case K::Double:
        return v.to_double();
    case K::Bool:
        return v.as_bool();
    case K::DateTime: {
        const DateTime& d = v.as_datetime();
        return QDateTime(QDate(d.year, d.month, d.day), QTime(d.hour, d.minute, d.second, d.msec));
    }
    case K::Text:
        return v.as_text();
    case K::Bytes:
        return v.as_bytes();
    }
    return {};
}

// ---- Errors ----------------------------------------------------------------------------

struct AdoErrorInfo {
    QString description;
    int number = 0;
};

// One entry of the error list, read-only: Number and NativeError both return the stored code.
class AdoError : public Dispatch {
public:
    explicit AdoError(AdoErrorInfo info) : info_(std::move(info)) {}
    bool invoke(const QString& m, InvokeKind kind, const QVariantList&, QVariant* r) override {
        if (kind != InvokeKind::Get) return false;
        if (is(m, "Description"))
            *r = info_.description;
        else if (is(m, "Number") || is(m, "NativeError"))
            *r = info_.number;
        else if (is(m, "Source"))
            *r = QStringLiteral("Microsoft JET Database Engine");
        else
            return false;
        return true;
    }

private:
    AdoErrorInfo info_;
};

using ErrorList = std::shared_ptr<std::vector<AdoErrorInfo>>;

// Holds the connection's own shared list, so Clear here empties the connection's errors and a
// later failure shows up in Count.
class AdoErrors : public Dispatch {
public:
    explicit AdoErrors(ErrorList list) : list_(std::move(list)) {}
    bool invoke(const QString& m, InvokeKind kind, const QVariantList& args, QVariant* r) override {
        if (is(m, "Count") && kind == InvokeKind::Get) {
            *r = int(list_->size());
            return true;
        }
        if (is(m, "Clear") && kind == InvokeKind::Method) {
            list_->clear();
            return true;
        }
        // Item takes a 0-based index under any invoke kind; a non-number or an index outside
        // 0..Count-1 fails, and the returned error holds a copy of the entry.
        if (is(m, "Item") && args.size() == 1) {
            bool ok = false;
            const int i = args[0].toInt(&ok);
            if (!ok || i < 0 || i >= int(list_->size())) return false;
            *r = object(std::make_shared<AdoError>((*list_)[size_t(i)]));
            return true;
        }
        return false;
    }

private:
    ErrorList list_;
};

// ---- Record sets -----------------------------------------------------------------------

// The rows a record set walks: a query's record set on a connection, or rows made here.
class Rows {
public:
    virtual ~Rows() = default;
    virtual QStringList names() const = 0;
    virtual bool eof() const = 0;
    virtual bool bof() const = 0;
    virtual void move_first() = 0;
    virtual void move_next() = 0;
    virtual Value value(int column) const = 0; // 0-based
    virtual int count() const = 0;
};

// Rows kept in memory with a cursor pos_: eof holds with pos_ at or past the end, and bof only
// when there are no rows at all.
class FixedRows : public Rows {
public:
    FixedRows(QStringList names, std::vector<std::vector<Value>> rows)
        : names_(std::move(names)), rows_(std::move(rows)) {}
    QStringList names() const override { return names_; }
    bool eof() const override { return pos_ >= rows_.size(); }
    bool bof() const override { return rows_.empty(); }
    void move_first() override { pos_ = 0; }
    void move_next() override {
        if (pos_ < rows_.size()) ++pos_;
    }
    Value value(int c) const override {
        // A read at eof or outside the current row's length gives a Null value instead of failing.
        if (eof() || c < 0 || c >= int(rows_[pos_].size())) return {};
        return rows_[pos_][size_t(c)];
    }
    int count() const override { return int(rows_.size()); }

private:
    QStringList names_;
    std::vector<std::vector<Value>> rows_;
    size_t pos_ = 0;
};

// Rows read through a record-set handle on the shared DbConnection; the handle is closed when the
// last owner of these rows goes away.
class QueryRows : public Rows {
public:
    QueryRows(std::shared_ptr<DbConnection> db, int handle) : db_(std::move(db)), h_(handle) {
        // Moves to the first row at once, so eof and value are meaningful before any move.
        db_->first(h_);
    }
    ~QueryRows() override { db_->close_recordset(h_); }
    QStringList names() const override { return db_->column_names(h_); }
    bool eof() const override { return db_->at_end(h_); }
    // bof holds only when the cursor has not moved since the start or the last move_first and is
    // already at the end, which is the case for a result with no rows.
    bool bof() const override { return at_first_ && db_->at_end(h_); }
    void move_first() override {
        db_->first(h_);
        at_first_ = true;
    }
    void move_next() override {
        db_->next(h_);
        at_first_ = false;
    }
    Value value(int c) const override { return db_->read(h_, c + 1); }
    int count() const override { return -1; } // a forward-only cursor does not know

private:
    std::shared_ptr<DbConnection> db_;
    int h_;
    bool at_first_ = true;
};

// Reads the current row of the shared rows on every get, so one field object follows MoveNext.
// Value fails at eof, and Name gives an empty string for a column beyond the names.
class AdoField : public Dispatch {
public:
    AdoField(std::shared_ptr<Rows> rows, int column) : rows_(std::move(rows)), column_(column) {}
    bool invoke(const QString& m, InvokeKind kind, const QVariantList&, QVariant* r) override {
        if (kind != InvokeKind::Get) return false;
        if (is(m, "Value")) {
            if (rows_->eof()) return false;
            *r = to_variant(rows_->value(column_));
            return true;
        }
        if (is(m, "Name")) {
            *r = rows_->names().value(column_);
            return true;
        }
        return false;
    }

private:
    std::shared_ptr<Rows> rows_;
    int column_;
};

// Item takes a name, matched without case with the first match winning, or a number; an unmatched
// name or a number outside the columns fails.
class AdoFields : public Dispatch {
public:
    explicit AdoFields(std::shared_ptr<Rows> rows) : rows_(std::move(rows)) {}
    bool invoke(const QString& m, InvokeKind kind, const QVariantList& args, QVariant* r) override {
        if (is(m, "Count") && kind == InvokeKind::Get) {
            *r = int(rows_->names().size());
            return true;
        }
        if (!is(m, "Item") || args.size() != 1) return false;
        const QStringList names = rows_->names();
        int column = -1;
        // A text names the field; a number counts from 0.
        if (args[0].typeId() == QMetaType::QString) {
            for (int i = 0; i < names.size() && column < 0; ++i)
                if (names[i].compare(args[0].toString(), Qt::CaseInsensitive) == 0) column = i;
        } else {
            bool ok = false;
            column = args[0].toInt(&ok);
            if (!ok) column = -1;
        }
        if (column < 0 || column >= names.size()) return false;
        *r = object(std::make_shared<AdoField>(rows_, column));
        return true;
    }

private:
    std::shared_ptr<Rows> rows_;
};

class AdoConnection;

// Stays empty until Open gives it rows; a put of ActiveConnection only stores the object for a
// later Open.
class AdoRecordset : public Dispatch {
public:
    AdoRecordset() = default;
    explicit AdoRecordset(std::shared_ptr<Rows> rows) : rows_(std::move(rows)) {}
    bool invoke(const QString& m, InvokeKind kind, const QVariantList& args, QVariant* r) override;

private:
    bool open(const QVariantList& args);
    std::shared_ptr<Rows> rows_;
    DispatchPtr connection_;
};

// ---- Connection ------------------------------------------------------------------------

class AdoConnection : public Dispatch {
public:
    // ConnectionString can be read and written, while Errors and State are gets only; every other
    // member must be a method call. State is 1 while a database is open and 0 otherwise.
    bool invoke(const QString& m, InvokeKind kind, const QVariantList& args, QVariant* r) override {
        if (is(m, "ConnectionString")) {
            if (kind == InvokeKind::Put && args.size() == 1) {
                connection_string_ = args[0].toString();
                return true;
            }
            if (kind == InvokeKind::Get) {
                *r = connection_string_;
                return true;
            }
            return false;
        }
        if (kind == InvokeKind::Get && is(m, "Errors")) {
            *r = object(std::make_shared<AdoErrors>(errors_));
            return true;
        }
        if (kind == InvokeKind::Get && is(m, "State")) {
            *r = db_ ? 1 : 0;
            return true;
        }
        if (kind != InvokeKind::Method) return false;
        if (is(m, "Open")) return open(args);
        if (is(m, "Close")) {
            if (!db_) return false;
            // Record sets made earlier keep their own shared pointer to this DbConnection.
            db_->close();
            db_.reset();
            return true;
        }
        if (is(m, "OpenSchema")) return open_schema(args, r);
        if (is(m, "Execute")) {
            auto rows = query(args.value(0).toString());
            if (!rows) return false;
            *r = object(std::make_shared<AdoRecordset>(rows));
            return true;
        }
        return false;
    }

    // A query's rows, or null with the reason among the errors.
    std::shared_ptr<Rows> query(const QString& sql) {
        if (!db_) return fail(QStringLiteral("连接没有打开"));
        const int h = db_->query(sql);
        if (!h) return fail(db_->last_error());
        return std::make_shared<QueryRows>(db_, h);
    }

private:
    // Appends to the error list and returns null so callers can return its result directly;
    // entries pile up until Open or Clear empties the list.
    std::shared_ptr<Rows> fail(const QString& why) {
        errors_->push_back({why, -2147467259}); // E_FAIL, as the provider reports it
        return nullptr;
    }

    // Only a successful open replaces and closes the database held before, so a failed Open leaves
    // the previous one usable. Errors are cleared first, so after a failure they hold only this
    // attempt's reason.
    bool open(const QVariantList& args) {
        errors_->clear();
        if (!args.isEmpty() && !args[0].toString().isEmpty())
            connection_string_ = args[0].toString();
        auto db = std::make_shared<DbConnection>();
        bool ok = false;
        const odbc::ConnectString cs = odbc::ConnectString::parse(connection_string_);
        const QString provider = cs.value(QStringLiteral("Provider"));
        if (!provider.isEmpty()) {
            // The Jet 4.0 provider or any ACE provider version opens an Access file; any other
            // named provider fails at once.
            const bool jet =
                provider.compare(QLatin1String("Microsoft.Jet.OLEDB.4.0"), Qt::CaseInsensitive) ==
                    0 ||
                provider.startsWith(QLatin1String("Microsoft.ACE.OLEDB."), Qt::CaseInsensitive);
            if (!jet) {
                fail(QStringLiteral("找不到提供程序 %1").arg(provider));
                return false;
            }
            // The provider shows no box. An empty password item stands for "none known":
            // the password that opened this file earlier in this run is tried then.
            const QString path = cs.value(QStringLiteral("Data Source"));
            const QString password = cs.value(QStringLiteral("Jet OLEDB:Database Password"));
            ok = db->open_access(path, password);
            QString remembered;
            // If the retry with the remembered password also fails, the error recorded is the
            // first attempt's, not the retry's; a successful retry carries on as a normal open.
            if (!ok && password.isEmpty() && odbc::remembered_password(path, &remembered)) {
                const QString why = db->last_error();
                ok = db->open_access(path, remembered);
                if (!ok) fail(why);
                if (!ok) return false;
            }
        } else {
            ok = db->open(connection_string_);
        }
        if (!ok) {
            fail(db->last_error());
            return false;
        }
        if (db_) db_->close();
        db_ = std::move(db);
        return true;
    }

    // Only schema 20, the tables, is answered: one row per table name with TABLE as its type and
    // the other four columns Null, in the column order below.
    bool open_schema(const QVariantList& args, QVariant* r) {
        constexpr int kSchemaTables = 20;
        if (!db_ || args.isEmpty() || args[0].toInt() != kSchemaTables) return false;
        std::vector<std::vector<Value>> rows;
        for (const QString& name : db_->table_names())
            rows.push_back({Value(), Value(), Value::text(name),
                            Value::text(QStringLiteral("TABLE")), Value(), Value()});
        QStringList names{"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME",
                          "TABLE_TYPE",    "TABLE_GUID",   "DESCRIPTION"};
        *r = object(std::make_shared<AdoRecordset>(
            std::make_shared<FixedRows>(std::move(names), std::move(rows))));
        return true;
    }

    friend class AdoRecordset;
    QString connection_string_;
    std::shared_ptr<DbConnection> db_;
    ErrorList errors_ = std::make_shared<std::vector<AdoErrorInfo>>();
};

// Before rows exist, only ActiveConnection, Open and State work. Close drops the rows and returns
// the record set to that state.
bool AdoRecordset::invoke(const QString& m, InvokeKind kind, const QVariantList& args,
                          QVariant* r) {
    if (is(m, "ActiveConnection") && (kind == InvokeKind::Put || kind == InvokeKind::PutRef)) {
        connection_ = args.value(0).value<DispatchPtr>();
        return connection_ != nullptr;
    }
    if (kind == InvokeKind::Method && is(m, "Open")) return open(args);
    if (kind == InvokeKind::Get && is(m, "State")) {
        *r = rows_ ? 1 : 0;
        return true;
    }
    if (!rows_) return false;
    if (kind == InvokeKind::Get) {
        if (is(m, "EOF"))
            *r = rows_->eof();
        else if (is(m, "BOF"))
            *r = rows_->bof();
        else if (is(m, "RecordCount"))
            *r = rows_->count();
        else if (is(m, "Fields"))
            *r = object(std::make_shared<AdoFields>(rows_));
        else
            return false;
        return true;
    }
    if (kind != InvokeKind::Method) return false;
    if (is(m, "MoveNext")) {
        if (rows_->eof()) return false;
        rows_->move_next();
        return true;
    }
    if (is(m, "MoveFirst")) {
        rows_->move_first();
        return true;
    }
    if (is(m, "Close")) {
        rows_.reset();
        return true;
    }
    return false;
}

// Open(source, connection): the connection as an object, or a connect string of its own.
bool AdoRecordset::open(const QVariantList& args) {
    // A second argument takes the place of the stored connection; if it is a string, a fresh
    // connection is opened with it as the connect string.
    DispatchPtr c = args.size() > 1 ? args[1].value<DispatchPtr>() : connection_;
    if (!c && args.size() > 1 && args[1].typeId() == QMetaType::QString) {
        c = create_ado_connection();
        QVariant ignored;
        // If that open fails, its errors stay on the new connection, which is dropped with this
        // call.
        if (!c->invoke(QStringLiteral("Open"), InvokeKind::Method, {args[1]}, &ignored))
            return false;
    }
    auto* connection = dynamic_cast<AdoConnection*>(c.get());
    if (!connection) return false;
    auto rows = connection->query(args.value(0).toString());
    if (!rows) return false;
    rows_ = std::move(rows);
    // The connection is kept only after a successful query, so a failed Open leaves the earlier
    // rows and connection in place.
    connection_ = c;
    return true;
}

} // namespace

DispatchPtr create_ado_connection() {
    return std::make_shared<AdoConnection>();
}
DispatchPtr create_ado_recordset() {
    return std::make_shared<AdoRecordset>();
}

} // namespace vx
