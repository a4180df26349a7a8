/*
 * Holds a table created in a write session as encoded Jet rows in a ByteArena, with one arena Ref
 * per row in rows_, in row order. The mutating methods (append_row, set_cell, add_column) keep two
 * things in step with the stored rows before re-encoding: the UniqueKeys of each unique column and
 * the per-column value lookups, which are built lazily. Values compare by compare_key, and unique
 * indexes use index_key, which gives NULL a key of its own. rebuild_def derives def_ from columns
 * and unique_, and encode and row both read def_. to_new_table hands commit closures that read
 * straight from the arena and the key sets.
 */
#include "services/jet/write/staged_table.h"

#include "services/jet/write/index_key.h"
#include "services/jet/write/row_codec.h"
#include "services/jet/write/row_keys.h"

#include <algorithm>

namespace vx::jet::write {

namespace {

// Stored bytes of a text value, as encode_text would produce them for a compressible column.
int stored_text_size(const QString& text) {
    // Texts of 3 to 1024 characters whose characters all lie in 1..0xFF count one byte each plus
    // two; anything else counts two bytes per character. Examples: "abc" gives 5, "ab" gives 4,
    // and "aé€" gives 6 because € is above 0xFF.
    if (text.size() >= 3 && text.size() <= 1024) {
        bool narrow = true;
        for (QChar c : text)
            if (c.unicode() == 0 || c.unicode() > 0xFF) {
                narrow = false;
                break;
            }
        if (narrow) return int(text.size()) + 2;
    }
    return int(text.size()) * 2;
}

} // namespace

// The same few names come back in every statement of an export, so their keys are kept.
QByteArray name_key(const QString& name) {
    thread_local QHash<QString, QByteArray> cache;
    const auto hit = cache.constFind(name);
    if (hit != cache.constEnd()) return *hit;
    QByteArray key;
    append_text_key(key, name);
    // The cache is per thread, so it needs no lock. Once it holds more than 4096 names it is
    // dropped whole, which bounds its size; later names simply rebuild their keys.
    if (cache.size() > 4096) cache.clear();
    cache.insert(name, key);
    return key;
}

QByteArray compare_key(const StagedColumn& c, const Value& v) {
    QByteArray key;
    // NULL gives an empty key, so in a lookup all NULL rows share one bucket, and a NULL probe
    // finds them.
    if (v.is_null()) return key;
    if (c.type == ColumnDecl::Type::Text) {
        // Text the sort order cannot place (outside the Basic Multilingual Plane) matches
        // only itself.
        if (!append_text_key(key, v.as_text())) {
            // Assigning replaces whatever append_text_key left in key. The result is the 0xFF
            // prefix followed by the raw UTF-16 code units.
            key = QByteArray(1, char(0xFF));
            key.append(reinterpret_cast<const char*>(v.as_text().utf16()), v.as_text().size() * 2);
        }
    } else if (c.type == ColumnDecl::Type::Single)
        append_single_key(key, v.as_single());
    else
        append_double_key(key, v.to_double());
    return key;
}

namespace {

// A unique column's key in its index: NULL has a key of its own there.
QByteArray index_key(const StagedColumn& c, const Value& v) {
    // Only NULL differs from compare_key: a non-NULL value has the same key in the index as in
    // comparisons.
    if (!v.is_null()) return compare_key(c, v);
    QByteArray key;
    append_null_key(key);
    return key;
}

} // namespace

// A linear scan over name keys, so a name matches however name_key folds it. The first match wins.
int StagedTable::column(const QByteArray& key) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name_key == key) return int(i);
    return -1;
}

void StagedTable::rebuild_def() {
    TableDef& d = def_;
    // Starts from a fresh TableDef each time, so nothing from an earlier layout survives.
    d = TableDef();
    d.table_type = 0x4E; // user table
    d.max_columns = std::uint16_t(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        const StagedColumn& s = columns[i];
        ColumnDef c;
        c.set_misc_word(kGeneralLegacySortOrder);
        c.name = s.name;
        c.number = std::uint16_t(i);
        if (s.type == ColumnDecl::Type::Text) {
            c.type = kText;
            // Length is in bytes, two per declared character: VARCHAR(50) gives 100.
            c.length = std::uint16_t(2 * s.length);
            c.flags = 0x02;
            c.ext_flags = 0x01; // Unicode compression, as Access's designer sets it
        } else {
            c.type = s.type == ColumnDecl::Type::Single ? kFloat : kDouble;
            c.length = s.type == ColumnDecl::Type::Single ? 4 : 8;
            c.flags = 0x03;
        }
        d.columns.push_back(c);
    }
    layout_columns(d);
    // unique_ is a std::map, so indexes are numbered in ascending column order. This is the same
    // order used by unique_columns(), by append_row's given keys and by to_new_table's key
    // closure.
    for (const auto& u : unique_) {
        const int c = u.first;
        RealIndexDef r;
        r.columns = {{std::uint16_t(c), true}};
        // The 0x08 bit is added only for NOT NULL columns.
        r.flags = std::uint8_t(0x81 | (columns[size_t(c)].not_null ? 0x08 : 0x00));
        LogicalIndexDef l;
        // Each unique column gets one real and one logical index, both numbered by the next free
        // position, so the two numbers coincide.
        l.number = std::uint32_t(d.real_indexes.size());
        l.real_index = l.number;
        l.cascade_update = 4;
        l.cascade_delete = 4;
        l.name = columns[size_t(c)].name;
        d.real_indexes.push_back(r);
        d.logical_indexes.push_back(l);
    }
}

ByteArena::Ref StagedTable::encode(const std::vector<Value>& row) {
    QByteArray bytes;
    QString error;
    // The statements checked the kinds and the size; a row that still fails is stored
    // empty rather than half.
    if (!encode_row(def_, row, &bytes, &error)) encode_row(def_, {}, &bytes, &error);
    return arena_.add(bytes);
}

std::vector<Value> StagedTable::row(int r) const {
    std::vector<Value> values;
    QString error;
    // Decodes from the arena on every call, so cell() costs a full row decode. Decode errors are
    // ignored, and resize pads a short result to one value per column.
    const QByteArrayView bytes = arena_.view(rows_[size_t(r)]);
    decode_row(def_, bytes.data(), int(bytes.size()), &values, &error);
    values.resize(columns.size());
    return values;
}

Value StagedTable::cell(int r, int c) const {
    return row(r)[size_t(c)];
}

void StagedTable::add_column(const StagedColumn& c) {
    // Rows already stored are stored again in the new layout, with NULL in the new column.
    std::vector<std::vector<Value>> old;
    old.reserve(rows_.size());
    // Every row is decoded under the old def_ before columns and def_ change; decoding after
    // rebuild_def would read the old bytes with the new layout.
    for (int r = 0; r < row_count(); ++r)
        old.push_back(row(r));
    columns.push_back(c);
    if (c.unique) {
        // The new column gets one NULL key per existing row, so its key list stays aligned with
        // row numbers.
        UniqueKeys& keys = unique_[int(columns.size() - 1)];
        const QByteArray null_key = write::index_key(c, Value());
        for (size_t r = 0; r < old.size(); ++r)
            keys.append(null_key, true);
    }
    rebuild_def();
    // A fresh arena drops every old row. rows_ keeps its size, and each entry is overwritten
    // below.
    arena_ = ByteArena(kRowBytesHeld);
    for (size_t r = 0; r < old.size(); ++r) {
        // This adds the value for the new last column.
        old[r].emplace_back();
        rows_[r] = encode(old[r]);
    }
}

std::vector<int> StagedTable::unique_columns() const {
    std::vector<int> out;
    for (const auto& u : unique_)
        out.push_back(u.first);
    return out;
}

QByteArray StagedTable::index_key(int c, const Value& v) const {
    return write::index_key(columns[size_t(c)], v);
}

int StagedTable::unique_row_by_key(int c, const QByteArray& key) const {
    const auto u = unique_.find(c);
    if (u == unique_.end()) return -1;
    QByteArray null_key;
    append_null_key(null_key);
    // The NULL key is never looked up, since append_row and add_column let several rows hold it.
    return key == null_key ? -1 : u->second.find(key);
}

int StagedTable::unique_row(int c, const Value& v) const {
    const auto u = unique_.find(c);
    if (u == unique_.end() || v.is_null()) return -1;
    return u->second.find(compare_key(columns[size_t(c)], v));
}

std::vector<int> StagedTable::rows_matching(int c, const Value& probe) {
    const StagedColumn& col = columns[size_t(c)];
    // Unique columns are answered from their key set, where a NULL probe yields no rows. On other
    // columns a NULL probe finds the NULL rows through the empty key.
    if (is_unique(c)) {
        const int r = unique_row(c, probe);
        return r < 0 ? std::vector<int>() : std::vector<int>{r};
    }
    auto lookup = lookups_.find(c);
    // The first WHERE on a column builds its lookup by decoding every row once; append_row and
    // set_cell keep it current afterwards. With 'a', 'A ' and 'b' in a text column, rows 0 and 1
    // share a bucket.
    if (lookup == lookups_.end()) {
        lookup = lookups_.emplace(c, QHash<QByteArray, std::vector<int>>()).first;
        for (int i = 0; i < row_count(); ++i)
            lookup->second[compare_key(col, cell(i, c))].push_back(i);
    }
    const auto found = lookup->second.constFind(compare_key(col, probe));
    // Returns a copy of the bucket. A bucket emptied by set_cell also yields an empty vector.
    return found != lookup->second.constEnd() ? *found : std::vector<int>();
}

void StagedTable::append_row(const std::vector<Value>& row, const std::vector<QByteArray>* given) {
    // The new row's number is the count before the push, so keys and lookups are updated before
    // rows_ grows.
    const int index = row_count();
    size_t k = 0;
    for (auto& [c, keys] : unique_) {
        const Value& v = row[size_t(c)];
        // k walks the given keys in unique_'s ascending column order, matching unique_columns(),
        // so given needs one key per unique column.
        keys.append(given ? (*given)[k++] : index_key(c, v), v.is_null());
    }
    for (auto& [c, lookup] : lookups_)
        lookup[compare_key(columns[size_t(c)], row[size_t(c)])].push_back(index);
    rows_.push_back(encode(row));
}

void StagedTable::set_cell(int r, int c, const Value& v) {
    // The old value is read first because the lookup bucket to leave is found by the old value's
    // key; cell still holds it until the assignment below.
    std::vector<Value> values = row(r);
    Value& cell = values[size_t(c)];
    const StagedColumn& col = columns[size_t(c)];
    auto u = unique_.find(c);
    if (u != unique_.end()) u->second.replace(r, index_key(c, v), v.is_null());
    auto l = lookups_.find(c);
    if (l != lookups_.end()) {
        // operator[] creates the old bucket if it is absent, and only the first occurrence of r is
        // erased.
        auto& old_bucket = l->second[compare_key(col, cell)];
        const auto at = std::find(old_bucket.begin(), old_bucket.end(), r);
        if (at != old_bucket.end()) old_bucket.erase(at);
        l->second[compare_key(col, v)].push_back(r);
    }
    cell = v;
    rows_[size_t(r)] = encode(values);
}

int StagedTable::row_size(const std::vector<Value>& row) const {
    // The count takes 2 bytes, plus a null mask of one bit per column, rounded up. Worked example
    // for Text 'abc' and Double: 2 + 1 = 3, then 3 + 2 = 5 for the text gives 8, then 8 for the
    // double gives 16, then 4 + 2 gives 22.
    int size = 2 + (int(columns.size()) + 7) / 8;
    int vars = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        const StagedColumn& c = columns[i];
        if (c.type == ColumnDecl::Type::Text) {
            ++vars;
            if (!row[i].is_null()) size += stored_text_size(row[i].as_text());
        } else {
            size += c.type == ColumnDecl::Type::Single ? 4 : 8;
        }
    }
    // The variable-area overhead counts every text column, even when its value is NULL.
    if (vars > 0) size += 4 + 2 * vars;
    return size;
}

NewTable StagedTable::to_new_table() const {
    NewTable nt;
    nt.name = name;
    nt.def = def_;
    nt.row_count = row_count();
    // The closures capture this and pointers into unique_. While the NewTable is in use the table
    // must not change; add_column would replace the arena and its Refs.
    nt.row = [this](int r) { return arena_.view(rows_[size_t(r)]); };
    std::vector<const UniqueKeys*> indexes;
    for (const auto& u : unique_)
        indexes.push_back(&u.second);
    // The index parameter numbers key sets in ascending column order, the same as real_indexes in
    // rebuild_def.
    nt.key = [indexes](size_t index, int r) { return indexes[index]->key(r); };
    return nt;
}

} // namespace vx::jet::write
