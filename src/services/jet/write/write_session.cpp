// Statement semantics of the write session. Tables created through the session are held
// as plain rows until commit, which writes them whole (pages, unique indexes, catalog) into
// a copy of the database and replaces the file atomically.

#include "services/common/text.h"
#include "services/jet/jet_database.h"
#include "services/jet/write/commit_writer.h"
#include "services/jet/write/consistency_check.h"
#include "services/jet/write/database_edit.h"
#include "services/jet/write/empty_database.h"
#include "services/jet/write/index_key.h"
#include "services/jet/write/jet_writer.h"
#include "services/jet/write/row_codec.h"
#include "services/jet/write/row_keys.h"
#include "services/jet/write/statement.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cfloat>
#include <cmath>
#include <map>
#include <optional>
#include <set>

namespace vx::jet {

using namespace vx::jet::write;
namespace w = vx::jet::write;

namespace {

constexpr int kMaxNameLength = 64;
constexpr int kMaxColumns = 255;

struct StagedColumn {
    QString name;
    QByteArray name_key;
    ColumnDecl::Type type = ColumnDecl::Type::Text;
    int length = 255;
    bool not_null = false;
    bool unique = false;
};

struct StagedTable {
    QString name;
    QByteArray name_key;
    std::vector<StagedColumn> columns;
    std::vector<std::vector<Value>> rows;  // by column position
    // Unique columns: key -> row. Lookup tables for WHERE, built when first needed.
    std::map<int, QHash<QByteArray, int>> unique_keys;
    std::map<int, QHash<QByteArray, std::vector<int>>> lookups;
    std::optional<std::uint32_t> written_id;  // set once committed
    bool dirty = true;

    int column(const QByteArray& key) const {
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i].name_key == key)
                return int(i);
        return -1;
    }
};

// Names compare by their sort keys, as Jet compares them. The same few names come back
// in every statement of an export, so their keys are kept.
QByteArray name_key(const QString& name) {
    thread_local QHash<QString, QByteArray> cache;
    const auto hit = cache.constFind(name);
    if (hit != cache.constEnd())
        return *hit;
    QByteArray key;
    append_text_key(key, name);
    if (cache.size() > 4096)
        cache.clear();
    cache.insert(name, key);
    return key;
}

// Stored bytes of a text value, as encode_text would produce them for a compressible column.
int stored_text_size(const QString& text) {
    if (text.size() >= 3 && text.size() <= 1024) {
        bool narrow = true;
        for (QChar c : text)
            if (c.unicode() == 0 || c.unicode() > 0xFF) {
                narrow = false;
                break;
            }
        if (narrow)
            return int(text.size()) + 2;
    }
    return int(text.size()) * 2;
}

// The key a value is compared by: its index key, so that text compares the way Jet does
// (case, width and kana insensitive, trailing spaces ignored).
QByteArray compare_key(const StagedColumn& c, const Value& v) {
    QByteArray key;
    if (v.is_null())
        return key;
    if (c.type == ColumnDecl::Type::Text) {
        // Text the sort order cannot place (outside the Basic Multilingual Plane) matches
        // only itself.
        if (!append_text_key(key, v.as_text())) {
            key = QByteArray(1, char(0xFF));
            key.append(reinterpret_cast<const char*>(v.as_text().utf16()), v.as_text().size() * 2);
        }
    }
    else if (c.type == ColumnDecl::Type::Single)
        append_single_key(key, v.as_single());
    else
        append_double_key(key, v.to_double());
    return key;
}

QString shown(const Value& v) {
    if (v.is_null())
        return QStringLiteral("NULL");
    if (v.kind() == Value::Kind::Text)
        return QLatin1Char('\'') + v.as_text() + QLatin1Char('\'');
    return value_to_text(v);
}

bool set_error(ExecError* e, ExecErrorKind kind, const QString& message) {
    if (e) {
        e->kind = kind;
        e->message = message;
    }
    return false;
}

// A unique column's values go into its index, whose text sort order has no place for
// characters outside the Basic Multilingual Plane (emoji, rare CJK extensions).
bool keyable(const StagedColumn& c, const Value& v, ExecError* e) {
    if (c.type != ColumnDecl::Type::Text || v.is_null())
        return true;
    for (QChar ch : v.as_text())
        if (ch.isSurrogate())
            return set_error(e, ExecErrorKind::Unsupported,
                             QStringLiteral("值 '%1' 含有索引无法排序的字符（如表情符号），不能存入唯一列 [%2]")
                                 .arg(v.as_text(), c.name));
    return true;
}

bool valid_name(const QString& name, const char* what, ExecError* error) {
    const QString thing = QString::fromUtf8(what);
    if (name.isEmpty())
        return set_error(error, ExecErrorKind::InvalidName, thing + QStringLiteral("名不能为空"));
    if (name.size() > kMaxNameLength)
        return set_error(error, ExecErrorKind::InvalidName,
                         QStringLiteral("%1名“%2”太长：最多 %3 个字符").arg(thing, name).arg(kMaxNameLength));
    if (is_blank(name[0]))
        return set_error(error, ExecErrorKind::InvalidName,
                         QStringLiteral("%1名“%2”不能以空格开头").arg(thing, name));
    for (QChar c : name) {
        if (c.unicode() < 0x20 || QStringLiteral(".!`[]").contains(c))
            return set_error(error, ExecErrorKind::InvalidName,
                             QStringLiteral("%1名“%2”含有不允许的字符（. ! ` [ ] 或控制字符）").arg(thing, name));
        if (c.isSurrogate())
            return set_error(error, ExecErrorKind::InvalidName,
                             QStringLiteral("%1名“%2”含有无法排序的字符").arg(thing, name));
    }
    return true;
}

}  // namespace

struct WriteSession::State {
    QString path;
    QByteArray original;
    std::vector<CatalogObject> objects;  // as on disk
    QStringList related;
    QString refusal;                     // why this file cannot be changed, if it cannot
    QString damage;                      // what the check at opening found wrong
    std::set<std::uint32_t> dropped;     // on-disk table ids dropped in this session
    std::vector<std::unique_ptr<StagedTable>> staged;
    std::unique_ptr<CommitWriter> writer = std::make_unique<AtomicFileWriter>();

    bool load(const QByteArray& bytes, QString* error);
    StagedTable* find_staged(const QByteArray& key) {
        for (auto& t : staged)
            if (t->name_key == key)
                return t.get();
        return nullptr;
    }
    const CatalogObject* find_object(const QByteArray& key) const {
        for (const CatalogObject& o : objects)
            if (o.parent == write::kTablesContainerId && !dropped.count(o.id) && name_key(o.name) == key)
                return &o;
        return nullptr;
    }

    bool drop(const Statement& s, ExecError* e);
    bool create(const Statement& s, ExecError* e);
    bool add_column(const Statement& s, ExecError* e);
    bool insert(const Statement& s, ExecError* e);
    bool update(const Statement& s, ExecError* e);
    StagedTable* target(const QString& name, ExecError* e);
    bool convert(const StagedColumn& c, const Literal& v, Value* out, ExecError* e) const;
    bool row_fits(const StagedTable& t, const std::vector<Value>& row, ExecError* e) const;
    NewTable materialize(const StagedTable& t) const;
};

bool WriteSession::State::load(const QByteArray& bytes, QString* error) {
    PageStore store;
    if (!store.load(bytes, error))
        return false;
    DatabaseEdit edit(&store);
    refusal.clear();
    if (!edit.open(&refusal)) {
        objects.clear();
    } else {
        objects = edit.objects();
        related = edit.related_tables();
    }
    original = bytes;
    dropped.clear();
    return true;
}

StagedTable* WriteSession::State::target(const QString& name, ExecError* e) {
    const QByteArray key = name_key(name);
    if (StagedTable* t = find_staged(key))
        return t;
    if (find_object(key)) {
        set_error(e, ExecErrorKind::Unsupported,
                  QStringLiteral("表 [%1] 不是在本次连接中创建的：只能删除后重新创建，不能修改").arg(name));
        return nullptr;
    }
    set_error(e, ExecErrorKind::UnknownTable, QStringLiteral("找不到表 [%1]").arg(name));
    return nullptr;
}

bool WriteSession::State::drop(const Statement& s, ExecError* e) {
    const QByteArray key = name_key(s.table);
    if (StagedTable* t = find_staged(key)) {
        if (t->written_id)
            dropped.insert(*t->written_id);
        staged.erase(std::find_if(staged.begin(), staged.end(),
                                  [t](const auto& p) { return p.get() == t; }));
        return true;
    }
    const CatalogObject* o = find_object(key);
    if (!o || !o->is_table())
        return set_error(e, ExecErrorKind::UnknownTable, QStringLiteral("找不到表 [%1]").arg(s.table));
    if (o->is_system())
        return set_error(e, ExecErrorKind::Unsupported,
                         QStringLiteral("[%1] 是系统表，不能删除").arg(o->name));
    for (const QString& r : related)
        if (name_key(r) == key)
            return set_error(e, ExecErrorKind::Unsupported,
                             QStringLiteral("表 [%1] 参与了表间关系，不能删除").arg(o->name));
    dropped.insert(o->id);
    return true;
}

bool WriteSession::State::create(const Statement& s, ExecError* e) {
    if (!valid_name(s.table, "表", e))
        return false;
    const QByteArray key = name_key(s.table);
    if (find_staged(key) || find_object(key))
        return set_error(e, ExecErrorKind::TableExists, QStringLiteral("表 [%1] 已经存在").arg(s.table));
    auto t = std::make_unique<StagedTable>();
    t->name = s.table;
    t->name_key = key;
    for (const ColumnDecl& c : s.columns) {
        if (!valid_name(c.name, "列", e))
            return false;
        if (t->column(name_key(c.name)) >= 0)
            return set_error(e, ExecErrorKind::ColumnExists,
                             QStringLiteral("列 [%1] 重复").arg(c.name));
        if (t->columns.size() >= size_t(kMaxColumns))
            return set_error(e, ExecErrorKind::Unsupported, QStringLiteral("一个表最多 255 列"));
        t->columns.push_back({c.name, name_key(c.name), c.type, c.length, c.not_null, c.unique});
        if (c.unique)
            t->unique_keys[int(t->columns.size() - 1)];
    }
    staged.push_back(std::move(t));
    return true;
}

bool WriteSession::State::add_column(const Statement& s, ExecError* e) {
    StagedTable* t = target(s.table, e);
    if (!t)
        return false;
    const ColumnDecl& c = s.columns.front();
    if (!valid_name(c.name, "列", e))
        return false;
    const QByteArray key = name_key(c.name);
    if (t->column(key) >= 0)
        return set_error(e, ExecErrorKind::ColumnExists,
                         QStringLiteral("表 [%1] 已有列 [%2]").arg(t->name, c.name));
    if (t->columns.size() >= size_t(kMaxColumns))
        return set_error(e, ExecErrorKind::Unsupported, QStringLiteral("一个表最多 255 列"));
    if (c.not_null && !t->rows.empty())
        return set_error(e, ExecErrorKind::NullNotAllowed,
                         QStringLiteral("表 [%1] 已有 %2 行数据，新列 [%3] 在这些行中为空，不能设为 NOT NULL")
                             .arg(t->name)
                             .arg(t->rows.size())
                             .arg(c.name));
    t->columns.push_back({c.name, key, c.type, c.length, c.not_null, c.unique});
    for (auto& r : t->rows)
        r.emplace_back();
    if (c.unique)
        t->unique_keys[int(t->columns.size() - 1)];
    t->dirty = true;
    return true;
}

bool WriteSession::State::convert(const StagedColumn& c, const Literal& v, Value* out,
                                  ExecError* e) const {
    if (v.kind == Literal::Kind::Null) {
        *out = Value();
        return true;
    }
    if (c.type == ColumnDecl::Type::Text) {
        QString text = v.kind == Literal::Kind::Text ? v.text : QString::number(v.number, 'g', 15);
        // A leading byte-order mark would make the stored value look compressed to every
        // reader; it carries no text, so it is not stored.
        while (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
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
    if (v.kind == Literal::Kind::Text && !parse_whole_number(v.text, &d))
        return set_error(e, ExecErrorKind::TypeMismatch,
                         QStringLiteral("值 '%1' 不是数字，不能存入数字列 [%2]").arg(v.text, c.name));
    if (!std::isfinite(d))
        return set_error(e, ExecErrorKind::TypeMismatch,
                         QStringLiteral("值超出了列 [%1] 的范围").arg(c.name));
    if (c.type == ColumnDecl::Type::Single) {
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
    // Same arithmetic as the row encoder: count, fixed area, var data, offsets, mask.
    int size = 2 + (int(t.columns.size()) + 7) / 8;
    int vars = 0;
    for (size_t i = 0; i < t.columns.size(); ++i) {
        const StagedColumn& c = t.columns[i];
        if (c.type == ColumnDecl::Type::Text) {
            ++vars;
            if (!row[i].is_null())
                size += stored_text_size(row[i].as_text());
        } else {
            size += c.type == ColumnDecl::Type::Single ? 4 : 8;
        }
    }
    if (vars > 0)
        size += 4 + 2 * vars;
    if (size > kMaxRowSize)
        return set_error(e, ExecErrorKind::TooLong,
                         QStringLiteral("记录太大：表 [%1] 的一行最多 %2 字节，这一行需要 %3 字节")
                             .arg(t.name)
                             .arg(kMaxRowSize)
                             .arg(size));
    return true;
}

bool WriteSession::State::insert(const Statement& s, ExecError* e) {
    StagedTable* t = target(s.table, e);
    if (!t)
        return false;
    std::vector<int> targets;
    if (s.insert_columns.isEmpty()) {
        for (size_t i = 0; i < t->columns.size(); ++i)
            targets.push_back(int(i));
    } else {
        for (const QString& name : s.insert_columns) {
            const int c = t->column(name_key(name));
            if (c < 0)
                return set_error(e, ExecErrorKind::UnknownColumn,
                                 QStringLiteral("表 [%1] 没有列 [%2]").arg(t->name, name));
            if (std::find(targets.begin(), targets.end(), c) != targets.end())
                return set_error(e, ExecErrorKind::Syntax,
                                 QStringLiteral("列 [%1] 在列表中出现了两次").arg(name));
            targets.push_back(c);
        }
    }
    if (targets.size() != s.values.size())
        return set_error(e, ExecErrorKind::Syntax,
                         QStringLiteral("给出了 %1 个值，但有 %2 个列").arg(s.values.size()).arg(targets.size()));
    std::vector<Value> row(t->columns.size());
    for (size_t i = 0; i < targets.size(); ++i)
        if (!convert(t->columns[size_t(targets[i])], s.values[i], &row[size_t(targets[i])], e))
            return false;
    for (size_t c = 0; c < t->columns.size(); ++c)
        if (t->columns[c].not_null && row[c].is_null())
            return set_error(e, ExecErrorKind::NullNotAllowed,
                             QStringLiteral("列 [%1] 不能为空").arg(t->columns[c].name));
    for (auto& [c, keys] : t->unique_keys) {
        if (row[size_t(c)].is_null())
            continue;
        if (!keyable(t->columns[size_t(c)], row[size_t(c)], e))
            return false;
        const auto hit = keys.constFind(compare_key(t->columns[size_t(c)], row[size_t(c)]));
        if (hit != keys.constEnd())
            return set_error(e, ExecErrorKind::Duplicate,
                             QStringLiteral("列 [%1] 要求唯一：新值 %2 与已有的值 %3 重复")
                                 .arg(t->columns[size_t(c)].name, shown(row[size_t(c)]),
                                      shown(t->rows[size_t(*hit)][size_t(c)])));
    }
    if (!row_fits(*t, row, e))
        return false;
    const int index = int(t->rows.size());
    for (auto& [c, keys] : t->unique_keys)
        if (!row[size_t(c)].is_null())
            keys.insert(compare_key(t->columns[size_t(c)], row[size_t(c)]), index);
    for (auto& [c, lookup] : t->lookups)
        lookup[compare_key(t->columns[size_t(c)], row[size_t(c)])].push_back(index);
    t->rows.push_back(std::move(row));
    t->dirty = true;
    return true;
}

bool WriteSession::State::update(const Statement& s, ExecError* e) {
    StagedTable* t = target(s.table, e);
    if (!t)
        return false;
    std::vector<std::pair<int, Value>> sets;
    for (const auto& [name, literal] : s.assignments) {
        const int c = t->column(name_key(name));
        if (c < 0)
            return set_error(e, ExecErrorKind::UnknownColumn,
                             QStringLiteral("表 [%1] 没有列 [%2]").arg(t->name, name));
        Value v;
        if (!convert(t->columns[size_t(c)], literal, &v, e))
            return false;
        if (v.is_null() && t->columns[size_t(c)].not_null)
            return set_error(e, ExecErrorKind::NullNotAllowed,
                             QStringLiteral("列 [%1] 不能为空").arg(name));
        sets.emplace_back(c, v);
    }

    // The rows the WHERE selects; "= NULL" selects none, as in SQL.
    std::vector<int> hits;
    if (!s.has_where) {
        for (size_t i = 0; i < t->rows.size(); ++i)
            hits.push_back(int(i));
    } else {
        const int wc = t->column(name_key(s.where_column));
        if (wc < 0)
            return set_error(e, ExecErrorKind::UnknownColumn,
                             QStringLiteral("表 [%1] 没有列 [%2]").arg(t->name, s.where_column));
        const StagedColumn& col = t->columns[size_t(wc)];
        Value probe;
        StagedColumn unbounded = col;
        unbounded.length = INT_MAX;  // a longer probe simply matches nothing
        if (!convert(unbounded, s.where_value, &probe, e))
            return false;
        if (!probe.is_null()) {
            auto lookup = t->lookups.find(wc);
            if (lookup == t->lookups.end()) {
                lookup = t->lookups.emplace(wc, QHash<QByteArray, std::vector<int>>()).first;
                for (size_t i = 0; i < t->rows.size(); ++i)
                    lookup->second[compare_key(col, t->rows[i][size_t(wc)])].push_back(int(i));
            }
            const auto found = lookup->second.constFind(compare_key(col, probe));
            if (found != lookup->second.constEnd())
                hits = *found;
        }
    }
    if (hits.empty())
        return true;

    // Check everything before changing anything.
    for (const auto& [c, v] : sets) {
        auto u = t->unique_keys.find(c);
        if (u == t->unique_keys.end() || v.is_null())
            continue;
        if (!keyable(t->columns[size_t(c)], v, e))
            return false;
        if (hits.size() > 1)
            return set_error(e, ExecErrorKind::Duplicate,
                             QStringLiteral("列 [%1] 要求唯一：不能把 %2 行都设为 %3")
                                 .arg(t->columns[size_t(c)].name)
                                 .arg(hits.size())
                                 .arg(shown(v)));
        const auto other = u->second.constFind(compare_key(t->columns[size_t(c)], v));
        if (other != u->second.constEnd() && *other != hits.front())
            return set_error(e, ExecErrorKind::Duplicate,
                             QStringLiteral("列 [%1] 要求唯一：新值 %2 与已有的值 %3 重复")
                                 .arg(t->columns[size_t(c)].name, shown(v),
                                      shown(t->rows[size_t(*other)][size_t(c)])));
    }
    for (int r : hits) {
        std::vector<Value> row = t->rows[size_t(r)];
        for (const auto& [c, v] : sets)
            row[size_t(c)] = v;
        if (!row_fits(*t, row, e))
            return false;
    }
    for (int r : hits) {
        for (const auto& [c, v] : sets) {
            Value& cell = t->rows[size_t(r)][size_t(c)];
            const StagedColumn& col = t->columns[size_t(c)];
            auto u = t->unique_keys.find(c);
            if (u != t->unique_keys.end()) {
                if (!cell.is_null())
                    u->second.remove(compare_key(col, cell));
                if (!v.is_null())
                    u->second.insert(compare_key(col, v), r);
            }
            auto l = t->lookups.find(c);
            if (l != t->lookups.end()) {
                auto& old_bucket = l->second[compare_key(col, cell)];
                const auto at = std::find(old_bucket.begin(), old_bucket.end(), r);
                if (at != old_bucket.end())
                    old_bucket.erase(at);
                l->second[compare_key(col, v)].push_back(r);
            }
            cell = v;
        }
    }
    t->dirty = true;
    return true;
}

NewTable WriteSession::State::materialize(const StagedTable& t) const {
    NewTable nt;
    nt.name = t.name;
    write::TableDef& d = nt.def;
    d.max_columns = std::uint16_t(t.columns.size());
    for (size_t i = 0; i < t.columns.size(); ++i) {
        const StagedColumn& s = t.columns[i];
        write::ColumnDef c;
        c.name = s.name;
        c.number = std::uint16_t(i);
        if (s.type == ColumnDecl::Type::Text) {
            c.type = kText;
            c.length = std::uint16_t(2 * s.length);
            c.flags = 0x02;
            c.ext_flags = 0x01;  // Unicode compression, as Access's designer sets it
        } else {
            c.type = s.type == ColumnDecl::Type::Single ? kFloat : kDouble;
            c.length = s.type == ColumnDecl::Type::Single ? 4 : 8;
            c.flags = 0x03;
        }
        d.columns.push_back(c);
    }
    layout_columns(d);
    for (const auto& [c, keys] : t.unique_keys) {
        write::RealIndexDef r;
        r.columns[0] = {std::uint16_t(c), 0x01};
        for (size_t k = 1; k < r.columns.size(); ++k)
            r.columns[k] = {0xFFFF, 0x00};
        r.flags = std::uint8_t(0x81 | (t.columns[size_t(c)].not_null ? 0x08 : 0x00));
        write::LogicalIndexDef l;
        l.number = std::uint32_t(d.real_indexes.size());
        l.real = l.number;
        l.cascade_update = 4;
        l.cascade_delete = 4;
        l.name = t.columns[size_t(c)].name;
        d.real_indexes.push_back(r);
        d.logical_indexes.push_back(l);
    }
    nt.rows = t.rows;
    return nt;
}

// ---- the public face ------------------------------------------------------------------

WriteSession::WriteSession() : state_(std::make_unique<State>()) {}
WriteSession::~WriteSession() = default;

std::unique_ptr<WriteSession> WriteSession::open(const QString& path, const QString& password,
                                                 QString* error) {
    const QFileInfo info(path);
    if (info.isDir()) {
        *error = QStringLiteral("%1 是一个文件夹，不是数据库文件").arg(path);
        return nullptr;
    }
    if (!info.exists()) {
        *error = QStringLiteral("数据库文件 %1 不存在").arg(path);
        return nullptr;
    }
    remove_commit_leftovers(path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法打开数据库文件 %1：%2").arg(path, file_error_reason(f));
        return nullptr;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError || bytes.size() != f.size()) {
        *error = QStringLiteral("无法读取数据库文件 %1：%2").arg(path, file_error_reason(f));
        return nullptr;
    }
    f.close();

    // The reader knows the header, the version and the password. Its own wording is for
    // logs; the user gets the reason in the program's language.
    OpenError open_error = OpenError::None;
    QString message;
    if (!Database::open_bytes(bytes, password, &open_error, &message)) {
        switch (open_error) {
        case OpenError::WrongPassword:
            *error = QStringLiteral("数据库密码不正确");
            break;
        case OpenError::NotAccessFile:
            *error = QStringLiteral("文件 %1 不是 Access 数据库").arg(path);
            break;
        default:
            *error = QStringLiteral("数据库文件 %1 已损坏，无法读取").arg(path);
            break;
        }
        return nullptr;
    }
    if (bytes.size() < kPageSize || bytes[0x14] != 0x01) {
        *error = QStringLiteral("只能写入 Access 2000-2003 格式（Jet 4）的数据库");
        return nullptr;
    }
    QByteArray header = bytes.left(kPageSize);
    apply_header_mask(header.data());
    if (get_u32(header.constData() + 0x3E) != 0) {
        *error = QStringLiteral("数据库经过编码，暂不支持写入");
        return nullptr;
    }
    std::unique_ptr<WriteSession> s(new WriteSession());
    s->state_->path = path;
    if (!s->state_->load(bytes, error))
        return nullptr;
    // A damaged file is left as it is: a change built on a wrong page list, or on a table
    // definition past the end of the file, would overwrite live data.
    const QStringList problems = check_before_change(bytes);
    if (!problems.isEmpty())
        s->state_->damage = QStringLiteral("数据库文件已损坏，为免损坏扩大，没有做任何修改（%1%2）")
                                .arg(problems.front(),
                                     problems.size() > 1 ? QStringLiteral("，共%1处问题").arg(problems.size())
                                                         : QString());
    return s;
}

bool WriteSession::execute(const QString& statement, ExecError* error) {
    State& st = *state_;
    Statement s;
    QString message;
    ParseFailure failure;
    if (!parse_statement(statement, &s, &message, &failure))
        return set_error(error, failure == ParseFailure::TooLong ? ExecErrorKind::TooLong
                                                                 : ExecErrorKind::Syntax,
                         message);
    if (!st.damage.isEmpty())
        return set_error(error, ExecErrorKind::Unsupported, st.damage);
    if (!st.refusal.isEmpty())
        return set_error(error, ExecErrorKind::Unsupported, st.refusal);
    switch (s.kind) {
    case Statement::Kind::DropTable:
        return st.drop(s, error);
    case Statement::Kind::CreateTable:
        return st.create(s, error);
    case Statement::Kind::AddColumn:
        return st.add_column(s, error);
    case Statement::Kind::Insert:
        return st.insert(s, error);
    case Statement::Kind::Update:
        return st.update(s, error);
    }
    return set_error(error, ExecErrorKind::Syntax, QStringLiteral("无法识别的语句"));
}

bool WriteSession::commit(QString* error) {
    State& st = *state_;
    bool pending = !st.dropped.empty();
    for (const auto& t : st.staged)
        pending = pending || t->dirty;
    if (!pending)
        return true;

    PageStore store;
    if (!store.load(st.original, error))
        return false;
    DatabaseEdit edit(&store);
    if (!edit.open(error))
        return false;
    const std::vector<CatalogObject> on_disk = edit.objects();
    std::set<std::uint32_t> drop_ids = st.dropped;
    for (const auto& t : st.staged)
        if (t->dirty && t->written_id)
            drop_ids.insert(*t->written_id);
    for (const CatalogObject& o : on_disk)
        if (drop_ids.count(o.id) && o.parent == write::kTablesContainerId && !edit.drop_table(o, error))
            return false;

    const double now = datetime_to_serial([] {
        const QDateTime t = QDateTime::currentDateTime();
        return DateTime{t.date().year(), t.date().month(), t.date().day(), t.time().hour(),
                        t.time().minute(), t.time().second(), t.time().msec()};
    }());
    std::vector<std::pair<StagedTable*, std::uint32_t>> written;
    for (const auto& t : st.staged) {
        if (!t->dirty)
            continue;
        const std::uint32_t id = store.page_count();  // the TDEF lands at the end of the file
        if (!edit.add_table(st.materialize(*t), now, error))
            return false;
        written.emplace_back(t.get(), id);
    }
    if (!edit.finish(error))
        return false;

    const QByteArray bytes = store.serialize();
    if (bytes.isEmpty()) {
        *error = QStringLiteral("数据库将超过 %1 MB，超出了本程序能维护的大小；文件保持原样")
                     .arg(qulonglong(PageStore::max_pages()) * kPageSize / 1048576);
        return false;
    }
    if (!st.writer->replace(st.path, bytes, error))
        return false;
    for (auto& [t, id] : written) {
        t->written_id = id;
        t->dirty = false;
    }
    return st.load(bytes, error);
}

void WriteSession::rollback() {
    State& st = *state_;
    QString ignored;
    st.staged.erase(std::remove_if(st.staged.begin(), st.staged.end(),
                                   [](const auto& t) { return !t->written_id; }),
                    st.staged.end());
    // Committed tables whose later changes are dropped can no longer be edited here.
    st.staged.erase(std::remove_if(st.staged.begin(), st.staged.end(),
                                   [](const auto& t) { return t->dirty; }),
                    st.staged.end());
    st.load(st.original, &ignored);
}

void WriteSession::set_commit_writer(std::unique_ptr<CommitWriter> writer) {
    state_->writer = writer ? std::move(writer) : std::make_unique<AtomicFileWriter>();
}

}  // namespace vx::jet
