#pragma once
// An Access database opened for reading (Access 97 = Jet 3, 2000-2003 = Jet 4, 2007-2019
// = the ACE versions of Jet 4): its user tables, their columns and indexes, and their rows
// as vx::Value.
//
// Values: Yes/No -> Bool, Byte -> UInt8, Integer -> Int16, Long -> Int32, Single ->
// Single, Double -> Double, Date/Time -> DateTime, Text/Memo -> Text, OLE/Binary ->
// Bytes, Currency and Decimal -> Text holding the exact number ("3.5", "-12"), GUID ->
// Text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", Large Number -> Int64, Date/Time
// Extended -> DateTime (to the millisecond), attachment -> Text of the file names joined by
// "; ", multi-value -> Text of the values joined by "; " (NULL when there are none),
// calculated -> the value of its result type, NULL -> Value::null().

#include "services/common/value.h"
#include "services/jet/catalog.h"
#include "services/jet/page_file.h"
#include "services/jet/table_def.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vx::jet {

// Encrypted: an Access 2007 or later database encrypted with its password in a way this
// reader cannot decrypt. Encrypted databases it can decrypt want their password: a
// missing or wrong one is WrongPassword.
enum class OpenError { None, NotFound, NotAccessFile, WrongPassword, Damaged, Io, Encrypted };

struct ColumnInfo {
    QString name;
    int type = 0;      // ColumnType code (kText, kMoney, ...)
    int size = 0;      // stored bytes; for Jet 4 text 2 per character (see max_chars)
    int number = 0;    // stable column number
    int flags = 0;     // ColumnFlag bits
    int precision = 0; // Decimal only
    int scale = 0;     // Decimal only
    bool compressed_unicode = false;
    bool auto_number = false;
    int max_chars = 0; // Text: the declared length in characters
};

struct IndexInfo {
    QString name;
    QStringList columns;
    std::vector<bool> ascending;
    bool unique = false;
    bool primary_key = false;
    bool foreign_key = false;
    bool ignore_nulls = false;
    bool required = false;
};

struct TableInfo {
    QString name;
    std::vector<ColumnInfo> columns; // column order
    std::vector<IndexInfo> indexes;
    std::uint32_t row_count = 0; // as the TDEF records it
};

class Database {
public:
    ~Database();

    // `password` may be empty. On failure returns null and fills error and message; a
    // missing or wrong password for a protected database is WrongPassword.
    static std::unique_ptr<Database> open(const QString& path, const QString& password,
                                          OpenError* error, QString* message);
    static std::unique_ptr<Database> open_bytes(FileBytes bytes, const QString& password,
                                                OpenError* error, QString* message);
    // Whether the file at `path` has a database password, without knowing it; nullopt
    // when the file cannot be read as an Access database.
    static std::optional<bool> has_password(const QString& path);

    bool needs_password() const {
        return !file_.header().password.isEmpty() || file_.header().office_encrypted;
    }
    JetVersion version() const { return file_.version(); }
    // The code page Jet 3 text is decoded with (Jet 4 text is Unicode).
    int code_page() const { return code_page_; }

    // User tables (not system tables, links or queries), sorted by name the way the
    // database lists them: without regard to case.
    QStringList user_tables() const;
    // Names match without regard to case, as Jet does. Null when there is no such table
    // or its definition is damaged.
    std::optional<TableInfo> table(const QString& name, QString* error = nullptr) const;
    // Rows in stored order, one value per column in column order; the sink returns
    // false to stop early (still a success). False with `error` when the table does not
    // exist or is damaged.
    bool read_rows(const QString& table, const std::function<bool(std::vector<vx::Value>&)>& sink,
                   QString* error) const;

    // The layers beneath, for the writer and the inspector.
    const PageFile& page_file() const { return file_; }
    const std::vector<CatalogEntry>& catalog() const { return catalog_; }
    const CatalogEntry* find_table(const QString& name) const;
    // Throws FormatError.
    const TableDef& table_def(const CatalogEntry& entry) const;

private:
    Database() = default;

    PageFile file_;
    int code_page_ = 0;
    std::vector<CatalogEntry> catalog_;
    mutable std::map<std::uint32_t, TableDef> defs_;
};

const char* open_error_name(OpenError e);

} // namespace vx::jet
