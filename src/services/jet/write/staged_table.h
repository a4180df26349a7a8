#pragma once
// A table created through the write session, held until commit as its rows will be stored
// (encoded Jet rows, end to end in large blocks), and the lookups its statements need: the
// keys of its unique columns and, per column a WHERE has named, its rows by value.

#include "services/common/value.h"
#include "services/jet/write/database_edit.h"
#include "services/jet/write/row_store.h"
#include "services/jet/write/statement.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace vx::jet::write {

struct StagedColumn {
    QString name;
    QByteArray name_key;
    ColumnDecl::Type type = ColumnDecl::Type::Text;
    int length = 255;
    bool not_null = false;
    bool unique = false;
};

// Names compare by their sort keys, as Jet compares them.
QByteArray name_key(const QString& name);

// The key a value is compared by: its index key, so that text compares the way Jet does
// (case, width and kana insensitive, trailing spaces ignored). NULL: an empty key.
QByteArray compare_key(const StagedColumn& c, const Value& v);

struct StagedTable {
    QString name;
    QByteArray name_key;
    std::vector<StagedColumn> columns;
    std::optional<std::uint32_t> written_id; // set once committed
    bool dirty = true;

    int column(const QByteArray& key) const; // -1 when there is none
    // Appends a column; existing rows get NULL in it.
    void add_column(const StagedColumn& c);
    int row_count() const { return int(rows_.size()); }
    std::vector<Value> row(int r) const;
    Value cell(int r, int c) const;
    // Unique columns by position.
    std::vector<int> unique_columns() const;
    bool is_unique(int c) const { return unique_.count(c) != 0; }
    // The row holding a value equal to `v` in unique column `c`, or -1.
    int unique_row(int c, const Value& v) const;
    // The same by the value's index_key (NULL: none).
    int unique_row_by_key(int c, const QByteArray& key) const;
    // A value's key in column c's index: compare_key, and a key of its own for NULL.
    QByteArray index_key(int c, const Value& v) const;
    // The rows whose value in column `c` equals `probe`.
    std::vector<int> rows_matching(int c, const Value& probe);
    // Adds a row, or changes one cell, keeping the keys and lookups in step. The row has
    // been checked: its values suit their columns and it fits a page.
    // `keys`, when given, are the row's index keys in the order of unique_columns().
    void append_row(const std::vector<Value>& row, const std::vector<QByteArray>* keys = nullptr);
    void set_cell(int r, int c, const Value& v);
    // Stored bytes of a row: the row encoder's arithmetic (count, fixed area, var data,
    // offsets, mask).
    int row_size(const std::vector<Value>& row) const;
    // The definition commit writes, reading the rows from here.
    NewTable to_new_table() const;
    // Whether a row could not be read back from where it was set aside: the table is not
    // whole and must not be written.
    bool rows_lost() const { return arena_.lost(); }

private:
    void rebuild_def();
    ByteArena::Ref encode(const std::vector<Value>& row);

    // Rows past the first few megabytes wait for the commit in a temporary file.
    static constexpr std::uint64_t kRowBytesHeld = std::uint64_t(4) << 20;

    TableDef def_;
    ByteArena arena_{kRowBytesHeld};
    std::vector<ByteArena::Ref> rows_;
    std::map<int, UniqueKeys> unique_;
    // Lookup tables for WHERE on other columns, built when first needed.
    std::map<int, QHash<QByteArray, std::vector<int>>> lookups_;
};

} // namespace vx::jet::write
