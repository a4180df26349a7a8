// Statement semantics of the write session: what each statement checks, and how it
// changes the staged tables. A failed statement changes nothing.

#include "services/common/text.h"
#include "services/jet/write/row_codec.h"
#include "services/jet/write/write_session_state.h"

#include <QHash>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

namespace vx::jet {

namespace {

// Names are measured by QString::size, so in UTF-16 code units.
constexpr int kMaxNameLength = 64;
constexpr int kMaxColumns = 255;

// Formats a value for error messages: NULL as the word, text in single quotes, anything else
// through value_to_text.
QString shown(const Value& v) {
    if (v.is_null()) return QStringLiteral("NULL");
    if (v.kind() == Value::Kind::Text) return QLatin1Char('\'') + v.as_text() + QLatin1Char('\'');
    return value_to_text(v);
}

// A unique column's values go into its index, whose text sort order has no place for
// characters outside the Basic Multilingual Plane (emoji, rare CJK extensions).
bool keyable(const StagedColumn& c, const Value& v, ExecError* e) {
    // QString is UTF-16, so a surrogate unit means a character beyond the Basic Multilingual
    // Plane. Only non-NULL text values are checked.
    if (c.type != ColumnDecl::Type::Text || v.is_null()) return true;
    for (QChar ch : v.as_text())
        if (ch.isSurrogate())
            return set_error(
                e, ExecErrorKind::Unsupported,
                QStringLiteral("值 '%1' 含有索引无法排序的字符（如表情符号），不能存入唯一列 [%2]")
                    .arg(v.as_text(), c.name));
    return true;
}

// The checks run in this order: empty, too long, leading blank, then each character. `what` is
// UTF-8 and names the kind of name in messages.
bool valid_name(const QString& name, const char* what, ExecError* error) {
    const QString thing = QString::fromUtf8(what);
    if (name.isEmpty())
        return set_error(error, ExecErrorKind::InvalidName, thing + QStringLiteral("名不能为空"));
    if (name.size() > kMaxNameLength)
        return set_error(
            error, ExecErrorKind::InvalidName,
            QStringLiteral("%1名“%2”太长：最多 %3 个字符").arg(thing, name).arg(kMaxNameLength));
    if (is_blank(name[0]))
        return set_error(error, ExecErrorKind::InvalidName,
                         QStringLiteral("%1名“%2”不能以空格开头").arg(thing, name));
    for (QChar c : name) {
        // Control characters below 0x20 and the characters . ! ` [ ] are refused anywhere in the
        // name.
        if (c.unicode() < 0x20 || QStringLiteral(".!`[]").contains(c))
            return set_error(error, ExecErrorKind::InvalidName,
                             QStringLiteral("%1名“%2”含有不允许的字符（. ! ` [ ] 或控制字符）")
                                 .arg(thing, name));
        // Surrogates are refused for the same reason keyable refuses them in unique values.
        if (c.isSurrogate())
            return set_error(error, ExecErrorKind::InvalidName,
                             QStringLiteral("%1名“%2”含有无法排序的字符").arg(thing, name));
    }
    return true;
}

} // namespace

// Always returns false, so callers can write `return set_error(...)`. A null ExecError is allowed
// and simply gets no details.
bool set_error(ExecError* e, ExecErrorKind kind, const QString& message) {
    if (e) {
        e->kind = kind;
        e->message = message;
    }
    return false;
}

// Staged tables are found first. A table that exists in the catalog but wasn't staged is reported
// as unchangeable rather than unknown.
StagedTable* WriteSession::State::target(const QString& name, ExecError* e) {
    const QByteArray key = name_key(name);
    if (StagedTable* t = find_staged(key)) return t;
    if (find_object(key)) {
        set_error(e, ExecErrorKind::Unsupported,
                  QStringLiteral("表 [%1] 不是在本次连接中创建的：只能删除后重新创建，不能修改")
                      .arg(name));
        return nullptr;
    }
    set_error(e, ExecErrorKind::UnknownTable, QStringLiteral("找不到表 [%1]").arg(name));
    return nullptr;
}

bool WriteSession::State::drop(const Statement& s, ExecError* e) {
    const QByteArray key = name_key(s.table);
    if (StagedTable* t = find_staged(key)) {
        // A staged table that was already written has its id recorded in dropped, so the written
        // copy goes too. One that was never written simply disappears.
        if (t->written_id) dropped.insert(*t->written_id);
        staged.erase(std::find_if(staged.begin(), staged.end(),
                                  [t](const auto& p) { return p.get() == t; }));
        return true;
    }
    const CatalogObject* o = find_object(key);
    // A catalog object that isn't a table counts as not found.
    if (!o || !o->is_table())
        return set_error(e, ExecErrorKind::UnknownTable,
                         QStringLiteral("找不到表 [%1]").arg(s.table));
    if (o->is_system())
        return set_error(e, ExecErrorKind::Unsupported,
                         QStringLiteral("[%1] 是系统表，不能删除").arg(o->name));
    // Any table whose name, compared by name key, appears in related can't be dropped.
    for (const QString& r : related)
        if (name_key(r) == key)
            return set_error(e, ExecErrorKind::Unsupported,
                             QStringLiteral("表 [%1] 参与了表间关系，不能删除").arg(o->name));
    dropped.insert(o->id);
    return true;
}

bool WriteSession::State::create(const Statement& s, ExecError* e) {
    if (!valid_name(s.table, "表", e)) return false;
    const QByteArray key = name_key(s.table);
    // The new name must clash with neither a staged table nor an existing catalog object.
    if (find_staged(key) || find_object(key))
        return set_error(e, ExecErrorKind::TableExists,
                         QStringLiteral("表 [%1] 已经存在").arg(s.table));
    auto t = std::make_unique<StagedTable>();
    t->name = s.table;
    t->name_key = key;
    // Each column is checked before the next is added. Any failure returns before push_back, so
    // the half-built table is thrown away and nothing is staged.
    for (const ColumnDecl& c : s.columns) {
        if (!valid_name(c.name, "列", e)) return false;
        if (t->column(name_key(c.name)) >= 0)
            return set_error(e, ExecErrorKind::ColumnExists,
                             QStringLiteral("列 [%1] 重复").arg(c.name));
        // Checked before adding, so column 255 is accepted and column 256 is refused.
        if (t->columns.size() >= size_t(kMaxColumns))
            return set_error(e, ExecErrorKind::Unsupported, QStringLiteral("一个表最多 255 列"));
        t->add_column({c.name, name_key(c.name), c.type, c.length, c.not_null, c.unique});
    }
    staged.push_back(std::move(t));
    return true;
}

bool WriteSession::State::add_column(const Statement& s, ExecError* e) {
    StagedTable* t = target(s.table, e);
    if (!t) return false;
    // Only the first declared column is used; the statement must carry at least one.
    const ColumnDecl& c = s.columns.front();
    if (!valid_name(c.name, "列", e)) return false;
    const QByteArray key = name_key(c.name);
    if (t->column(key) >= 0)
        return set_error(e, ExecErrorKind::ColumnExists,
                         QStringLiteral("表 [%1] 已有列 [%2]").arg(t->name, c.name));
    if (t->columns.size() >= size_t(kMaxColumns))
        return set_error(e, ExecErrorKind::Unsupported, QStringLiteral("一个表最多 255 列"));
    // Rows already staged would hold NULL in the new column, so NOT NULL is only allowed while the
    // table is empty.
    if (c.not_null && t->row_count() > 0)
        return set_error(
            e, ExecErrorKind::NullNotAllowed,
            QStringLiteral("表 [%1] 已有 %2 行数据，新列 [%3] 在这些行中为空，不能设为 NOT NULL")
                .arg(t->name)
                .arg(t->row_count())
                .arg(c.name));
    t->add_column({c.name, key, c.type, c.length, c.not_null, c.unique});
    t->dirty = true;
    return true;
}

// A NULL literal becomes NULL for any column type; callers check NOT NULL themselves.
bool WriteSession::State::convert(const StagedColumn& c, const Literal& v, Value* out,
                                  ExecError* e) const {
    if (v.kind == Literal::Kind::Null) {
        *out = Value();
        return true;
    }
    if (c.type == ColumnDecl::Type::Text) {
        // A number given for a text column becomes text with up to 15 significant digits, so 0.1
        // becomes "0.1" and 1e20 becomes "1e+20".
        QString text = v.kind == Literal::Kind::Text ? v.text : QString::number(v.number, 'g', 15);
        // A leading byte-order mark would make the stored value look compressed to every
        // reader; it carries no text, so it is not stored.
        while (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        // The length is checked after the byte-order marks are removed, in UTF-16 code units.
        if (text.size() > c.length)
            return set_error(e, ExecErrorKind::TooLong,
                             QStringLiteral("值 '%1' 有 %2 个字符，超出了列 [%3] 的长度 %4")
                                 .arg(text)
                                 .arg(text.size())
                                 .arg(c.name)
                                 .arg(c.length));
        *out = Value::text(text);
        return true;
    }
    double d = v.number;
    // A text literal for a numeric column must pass parse_whole_number, which also supplies the
    // number stored.
    if (v.kind == Literal::Kind::Text && !parse_whole_number(v.text, &d))
        return set_error(
            e, ExecErrorKind::TypeMismatch,
            QStringLiteral("值 '%1' 不是数字，不能存入数字列 [%2]").arg(v.text, c.name));
    // Infinity and NaN are refused for every numeric column.
    if (!std::isfinite(d))
        return set_error(e, ExecErrorKind::TypeMismatch,
                         QStringLiteral("值超出了列 [%1] 的范围").arg(c.name));
    if (c.type == ColumnDecl::Type::Single) {
        // A magnitude above FLT_MAX, such as 1e39, is refused; anything smaller is rounded to
        // float.
        if (std::fabs(d) > FLT_MAX)
            return set_error(e, ExecErrorKind::TypeMismatch,
                             QStringLiteral("值 %1 超出了单精度列 [%2] 的范围").arg(d).arg(c.name));
        *out = Value::single(float(d));
    } else {
        *out = Value::real(d);
    }
    return true;
}

bool WriteSession::State::row_fits(const StagedTable& t, const std::vector<Value>& row,
                                   ExecError* e) const {
    // The size comes from StagedTable::row_size and is compared with kMaxRowSize, 4060 bytes.
    const int size = t.row_size(row);
    if (size > kMaxRowSize)
        return set_error(e, ExecErrorKind::TooLong,
                         QStringLiteral("记录太大：表 [%1] 的一行最多 %2 字节，这一行需要 %3 字节")
                             .arg(t.name)
                             .arg(kMaxRowSize)
                             .arg(size));
    return true;
}

StagedTable* WriteSession::State::insert_targets(const Statement& s, std::vector<int>* targets,
                                                 ExecError* e) {
    StagedTable* t = target(s.table, e);
    if (!t) return nullptr;
    targets->clear();
    // With no column list, the values map onto every column in the table's column order.
    if (s.insert_columns.isEmpty()) {
        for (size_t i = 0; i < t->columns.size(); ++i)
            targets->push_back(int(i));
    } else {
        for (const QString& name : s.insert_columns) {
            const int c = t->column(name_key(name));
            if (c < 0) {
                set_error(e, ExecErrorKind::UnknownColumn,
                          QStringLiteral("表 [%1] 没有列 [%2]").arg(t->name, name));
                return nullptr;
            }
            // Duplicates are caught by column index, so two spellings with the same name key count
            // as the same column.
            if (std::find(targets->begin(), targets->end(), c) != targets->end()) {
                set_error(e, ExecErrorKind::Syntax,
                          QStringLiteral("列 [%1] 在列表中出现了两次").arg(name));
                return nullptr;
            }
            targets->push_back(c);
        }
    }
    return t;
}

bool WriteSession::State::insert(const Statement& s, ExecError* e) {
    std::vector<int> targets;
    StagedTable* t = insert_targets(s, &targets, e);
    // When insert_targets returns null, its error is already set.
    return t && insert_values(*t, targets, s.values, e);
}

bool WriteSession::State::insert_values(StagedTable& table, const std::vector<int>& targets,
                                        const std::vector<Literal>& values, ExecError* e) {
    StagedTable* t = &table;
    if (targets.size() != values.size())
        return set_error(
            e, ExecErrorKind::Syntax,
            QStringLiteral("给出了 %1 个值，但有 %2 个列").arg(values.size()).arg(targets.size()));
    // Untargeted columns keep a default Value, which is NULL (convert uses the same value for a
    // NULL literal). The check below then refuses any such column declared NOT NULL.
    std::vector<Value> row(t->columns.size());
    for (size_t i = 0; i < targets.size(); ++i)
        if (!convert(t->columns[size_t(targets[i])], values[i], &row[size_t(targets[i])], e))
            return false;
    for (size_t c = 0; c < t->columns.size(); ++c)
        if (t->columns[c].not_null && row[c].is_null())
            return set_error(e, ExecErrorKind::NullNotAllowed,
                             QStringLiteral("列 [%1] 不能为空").arg(t->columns[c].name));
    // One key per unique column, in unique_columns order, NULLs included. append_row reuses these
    // keys rather than computing them again.
    std::vector<QByteArray> keys; // of the unique columns, computed once
    for (const int c : t->unique_columns()) {
        keys.push_back(t->index_key(c, row[size_t(c)]));
        // NULLs never clash, so several rows may hold NULL in a unique column.
        if (row[size_t(c)].is_null()) continue;
        if (!keyable(t->columns[size_t(c)], row[size_t(c)], e)) return false;
        const int hit = t->unique_row_by_key(c, keys.back());
        if (hit >= 0)
            return set_error(e, ExecErrorKind::Duplicate,
                             QStringLiteral("列 [%1] 要求唯一：新值 %2 与已有的值 %3 重复")
                                 .arg(t->columns[size_t(c)].name, shown(row[size_t(c)]),
                                      shown(t->cell(hit, c))));
    }
    // The size check comes last among the checks and before anything is appended, so any failure
    // leaves the table as it was.
    if (!row_fits(*t, row, e)) return false;
    t->append_row(row, &keys);
    t->dirty = true;
    return true;
}

bool WriteSession::State::update(const Statement& s, ExecError* e) {
    StagedTable* t = target(s.table, e);
    if (!t) return false;
    std::vector<std::pair<int, Value>> sets;
    // Every assignment is converted and checked before any rows are selected; one unknown column
    // or bad value fails the whole statement.
    for (const auto& [name, literal] : s.assignments) {
        const int c = t->column(name_key(name));
        if (c < 0)
            return set_error(e, ExecErrorKind::UnknownColumn,
                             QStringLiteral("表 [%1] 没有列 [%2]").arg(t->name, name));
        Value v;
        if (!convert(t->columns[size_t(c)], literal, &v, e)) return false;
        if (v.is_null() && t->columns[size_t(c)].not_null)
            return set_error(e, ExecErrorKind::NullNotAllowed,
                             QStringLiteral("列 [%1] 不能为空").arg(name));
        sets.emplace_back(c, v);
    }

    // The rows the WHERE selects; "= NULL" selects none, as in SQL.
    std::vector<int> hits;
    if (!s.has_where) {
        for (int i = 0; i < t->row_count(); ++i)
            hits.push_back(i);
    } else {
        const int wc = t->column(name_key(s.where_column));
        if (wc < 0)
            return set_error(e, ExecErrorKind::UnknownColumn,
                             QStringLiteral("表 [%1] 没有列 [%2]").arg(t->name, s.where_column));
        const StagedColumn& col = t->columns[size_t(wc)];
        Value probe;
        StagedColumn unbounded = col;
        // With column length 10, a 20-character WHERE text still converts and then matches no row,
        // instead of raising a too-long error.
        unbounded.length = INT_MAX; // a longer probe simply matches nothing
        if (!convert(unbounded, s.where_value, &probe, e)) return false;
        // A NULL probe leaves hits empty, so the statement succeeds without changing anything.
        if (!probe.is_null()) hits = t->rows_matching(wc, probe);
    }
    if (hits.empty()) return true;

    // Check everything before changing anything.
    for (const auto& [c, v] : sets) {
        if (!t->is_unique(c) || v.is_null()) continue;
        if (!keyable(t->columns[size_t(c)], v, e)) return false;
        // Giving two or more rows the same non-NULL value in a unique column would duplicate it.
        if (hits.size() > 1)
            return set_error(e, ExecErrorKind::Duplicate,
                             QStringLiteral("列 [%1] 要求唯一：不能把 %2 行都设为 %3")
                                 .arg(t->columns[size_t(c)].name)
                                 .arg(hits.size())
                                 .arg(shown(v)));
        const int other = t->unique_row(c, v);
        // The only row allowed to hold the value already is the one being updated, so setting id
        // to 5 on the row that has 5 passes.
        if (other >= 0 && other != hits.front())
            return set_error(
                e, ExecErrorKind::Duplicate,
                QStringLiteral("列 [%1] 要求唯一：新值 %2 与已有的值 %3 重复")
                    .arg(t->columns[size_t(c)].name, shown(v), shown(t->cell(other, c))));
    }
    // Each changed row is size-checked on a copy before any cell is written, so an oversized row
    // stops the statement with no partial update.
    for (int r : hits) {
        std::vector<Value> row = t->row(r);
        for (const auto& [c, v] : sets)
            row[size_t(c)] = v;
        if (!row_fits(*t, row, e)) return false;
    }
    // Cells are written only once every check has passed.
    for (int r : hits)
        for (const auto& [c, v] : sets)
            t->set_cell(r, c, v);
    t->dirty = true;
    return true;
}

} // namespace vx::jet
