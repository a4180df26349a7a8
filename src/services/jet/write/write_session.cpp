// The write session's life: opening a database (what the reader and the checks say of
// it), running statements, and commit, which writes the staged tables whole (pages, unique
// indexes, catalog) into a copy of the database and replaces the file atomically.

#include "services/common/text.h"
#include "services/jet/jet_database.h"
#include "services/jet/write/consistency_check.h"
#include "services/jet/write/empty_database.h"
#include "services/jet/write/write_session_state.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace vx::jet {

namespace {
// The whole file, in an array of its exact size: reading to the end would grow the array
// by steps, up to twice the file.
bool read_whole_file(QFile& f, QByteArray* out) {
    // The size comes from `f.size()`. A short read, such as a file cut after its size was taken,
    // returns false and leaves `*out` unchanged.
    const qint64 size = f.size();
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    if (f.read(bytes.data(), size) != size) return false;
    *out = std::move(bytes);
    return true;
}
} // namespace

// If the bytes do not load as pages, the state is left as it was. On success, the catalog comes
// from the parsed store and the bytes are kept in memory as the base for the next commit.
bool WriteSession::State::load(const QByteArray& bytes, QString* error) {
    PageStore store;
    if (!store.load(bytes, error)) return false;
    adopt(store);
    original = bytes;
    original_on_disk = false;
    return true;
}

// When the file cannot be edited, `refusal` holds the reason and `objects` is emptied. `related`
// then keeps its earlier value. `dropped` is cleared either way.
void WriteSession::State::adopt(PageStore& store) {
    DatabaseEdit edit(&store);
    refusal.clear();
    if (!edit.open(&refusal)) {
        objects.clear();
    } else {
        objects = edit.objects();
        related = edit.related_tables();
    }
    dropped.clear();
}

// Reads the file only after a commit has let go of it. On success the bytes stay in memory, so
// later calls do not read the file again.
bool WriteSession::State::load_base(QString* error) {
    if (!original_on_disk) return true;
    QFile f(path);
    QByteArray bytes;
    if (!f.open(QIODevice::ReadOnly) || !read_whole_file(f, &bytes)) {
        *error = QStringLiteral("无法读取数据库文件 %1：%2").arg(path, file_error_reason(f));
        return false;
    }
    original = bytes;
    original_on_disk = false;
    return true;
}

WriteSession::WriteSession() : state_(std::make_unique<State>()) {}
WriteSession::~WriteSession() = default;

// Checks run from cheapest to costliest: folder, existence, full read, the reader's header and
// password check, the Jet 4 and encoding checks, catalog load, and last the damage check. Damage
// does not fail the open. It is kept and returned by every statement that would change the file.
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
    QByteArray bytes;
    if (!read_whole_file(f, &bytes)) {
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
    // The mask is applied to a copy of the first page, so the bytes that get loaded stay as they
    // are on disk.
    QByteArray header = bytes.left(kPageSize);
    apply_header_mask(header.data());
    if (get_u32(header.constData() + 0x3E) != 0) {
        *error = QStringLiteral("数据库经过编码，暂不支持写入");
        return nullptr;
    }
    std::unique_ptr<WriteSession> s(new WriteSession());
    s->state_->path = path;
    if (!s->state_->load(bytes, error)) return nullptr;
    // A damaged file is left as it is: a change built on a wrong page list, or on a table
    // definition past the end of the file, would overwrite live data.
    const QStringList problems = check_before_change(bytes);
    // With three problems the message holds the first one followed by "，共3处问题". With one problem
    // it holds that problem alone.
    if (!problems.isEmpty())
        s->state_->damage =
            QStringLiteral("数据库文件已损坏，为免损坏扩大，没有做任何修改（%1%2）")
                .arg(problems.front(), problems.size() > 1
                                           ? QStringLiteral("，共%1处问题").arg(problems.size())
                                           : QString());
    return s;
}

// A prepared INSERT is set only after the damage and refusal checks have passed, and commit and
// rollback reset it. So the fast path can skip those checks.
bool WriteSession::execute(const QString& statement, ExecError* error) {
    State& st = *state_;
    QString message;
    // Example: after `INSERT INTO [T] ([a],[b]) VALUES(1,2)`, the head is the text through
    // "VALUES(". A next statement starting with the same head only has its values parsed, from
    // offset head.size().
    if (st.prepared && statement.startsWith(st.prepared->head)) {
        if (!parse_insert_values(statement, int(st.prepared->head.size()), &st.row_values,
                                 &message))
            return set_error(error, ExecErrorKind::Syntax, message);
        return st.insert_values(*st.prepared->table, st.prepared->targets, st.row_values, error);
    }
    // Any other statement forgets the prepared insert, even one that then fails to parse.
    st.prepared.reset();
    Statement s;
    ParseFailure failure;
    if (!parse_statement(statement, &s, &message, &failure))
        return set_error(error,
                         failure == ParseFailure::TooLong ? ExecErrorKind::TooLong
                                                          : ExecErrorKind::Syntax,
                         message);
    // Syntax errors are reported before damage or refusal, so a bad statement is reported as
    // Syntax even on a file that cannot be changed.
    if (!st.damage.isEmpty()) return set_error(error, ExecErrorKind::Unsupported, st.damage);
    if (!st.refusal.isEmpty()) return set_error(error, ExecErrorKind::Unsupported, st.refusal);
    switch (s.kind) {
    case Statement::Kind::DropTable:
        return st.drop(s, error);
    case Statement::Kind::CreateTable:
        return st.create(s, error);
    case Statement::Kind::AddColumn:
        return st.add_column(s, error);
    case Statement::Kind::Insert: {
        State::PreparedInsert p;
        p.table = st.insert_targets(s, &p.targets, error);
        if (!p.table) return false;
        p.head = statement.left(s.values_start);
        st.prepared = std::move(p);
        return st.insert_values(*st.prepared->table, st.prepared->targets, s.values, error);
    }
    case Statement::Kind::Update:
        return st.update(s, error);
    }
    return set_error(error, ExecErrorKind::Syntax, QStringLiteral("无法识别的语句"));
}

// With no dropped table and no dirty staged table, it returns true and touches no file. Otherwise
// it rebuilds from the on-disk base: drop, add each dirty table, finish, check the size, spill
// every page to the writer, and then adopt the new catalog.
bool WriteSession::commit(QString* error) {
    State& st = *state_;
    st.prepared.reset();
    bool pending = !st.dropped.empty();
    for (const auto& t : st.staged)
        pending = pending || t->dirty;
    if (!pending) return true;

    if (!st.load_base(error)) return false;
    PageStore store;
    if (!store.load(st.original, error)) return false;
    // Pages go to the new file as they are done; any failure drops that file.
    if (!st.writer->begin(st.path, error)) return false;
    QString write_error;
    // Page n goes to byte n × kPageSize of the new file. A write failure is kept in `write_error`
    // for `failed`.
    store.set_sink([&](std::uint32_t n, const char* bytes) {
        return st.writer->write(qint64(n) * kPageSize, bytes, kPageSize, &write_error);
    });
    // A sink write error replaces the message; otherwise the message set by the failing call is
    // kept. The new file is discarded in both cases.
    const auto failed = [&] {
        if (!write_error.isEmpty()) *error = write_error;
        st.writer->abort();
        return false;
    };
    DatabaseEdit edit(&store);
    if (!edit.open(error)) return failed();
    const std::vector<CatalogObject> on_disk = edit.objects();
    // A dirty table that was committed before has its earlier copy dropped, so the rewrite
    // replaces it. Only catalog objects under the tables container are dropped.
    std::set<std::uint32_t> drop_ids = st.dropped;
    for (const auto& t : st.staged)
        if (t->dirty && t->written_id) drop_ids.insert(*t->written_id);
    for (const CatalogObject& o : on_disk)
        if (drop_ids.count(o.id) && o.parent == write::kTablesContainerId &&
            !edit.drop_table(o, error))
            return failed();

    const double now = datetime_to_serial([] {
        const QDateTime t = QDateTime::currentDateTime();
        return DateTime{t.date().year(),   t.date().month(),  t.date().day(), t.time().hour(),
                        t.time().minute(), t.time().second(), t.time().msec()};
    }());
    std::vector<std::pair<StagedTable*, std::uint32_t>> written;
    for (const auto& t : st.staged) {
        if (!t->dirty) continue;
        if (!edit.add_table(t->to_new_table(), now, error)) return failed();
        // `add_table` appends the new object, so the last entry is the table just added.
        const std::uint32_t id = edit.objects().back().id; // its TDEF page
        // The check comes after the table has been added to the store. Any lost rows fail the
        // whole commit, and the file stays as it was.
        if (t->rows_lost()) {
            *error =
                QStringLiteral("表[%1]暂存在临时文件里的记录读不回来，数据库保持原样").arg(t->name);
            return failed();
        }
        written.emplace_back(t.get(), id);
    }
    if (!edit.finish(error)) return failed();

    // Example: the limit in MB is max_pages() × kPageSize / 1048576. The store is not spilled, so
    // nothing past this point reaches the file.
    if (store.page_count() > PageStore::max_pages()) {
        *error = QStringLiteral("数据库将超过 %1 MB，超出了本程序能维护的大小；文件保持原样")
                     .arg(qulonglong(PageStore::max_pages()) * kPageSize / 1048576);
        st.writer->abort();
        return false;
    }
    // The catalog as it will be, read before the pages go; the rest of the file is read
    // again only when needed.
    State after;
    after.adopt(store);
    if (!store.spill_all()) return failed();
    // Staged tables are marked written and clean only after the file has been replaced, so a
    // failed commit leaves them dirty.
    if (!st.writer->finish(error)) return false;
    for (auto& [t, id] : written) {
        t->written_id = id;
        t->dirty = false;
    }
    st.objects = std::move(after.objects);
    st.related = std::move(after.related);
    st.refusal = std::move(after.refusal);
    st.dropped.clear();
    // The base is no longer held in memory; `load_base` reads it from the file before the next
    // change.
    st.original = QByteArray();
    st.original_on_disk = true;
    return true;
}

// Drops staged tables that were never committed and committed tables with uncommitted changes,
// keeping only clean committed ones. Then it reloads the base, which refreshes the catalog and
// clears `dropped`. If the file cannot be read, the state is not reloaded.
void WriteSession::rollback() {
    State& st = *state_;
    st.prepared.reset();
    QString ignored;
    st.staged.erase(std::remove_if(st.staged.begin(), st.staged.end(),
                                   [](const auto& t) { return !t->written_id; }),
                    st.staged.end());
    // Committed tables whose later changes are dropped can no longer be edited here.
    st.staged.erase(
        std::remove_if(st.staged.begin(), st.staged.end(), [](const auto& t) { return t->dirty; }),
        st.staged.end());
    if (st.load_base(&ignored)) st.load(st.original, &ignored);
}

void WriteSession::set_commit_writer(std::unique_ptr<CommitWriter> writer) {
    // A null writer puts back the default `AtomicFileWriter`.
    state_->writer = writer ? std::move(writer) : std::make_unique<AtomicFileWriter>();
}

} // namespace vx::jet
