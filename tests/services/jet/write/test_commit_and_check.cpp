// All-or-nothing commits, and the consistency check catching damage.

#include "services/jet/write/commit_writer.h"
#include "services/jet/write/consistency_check.h"
#include "services/jet/write/jet_writer.h"
#include "services/jet/write/page_store.h"
#include "write_test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using vx::jet::ExecError;
using vx::jet::WriteSession;
using namespace vx::jet::write;
using vx::test::read_all;
using vx::test::write_all;

namespace {

void fill(WriteSession& s, const QString& table, int rows) {
    ExecError e{};
    QVERIFY(s.execute(QStringLiteral("CREATE TABLE [%1]").arg(table), &e));
    QVERIFY(s.execute(
        QStringLiteral("ALTER TABLE [%1] ADD [k] VARCHAR(20) NOT NULL UNIQUE").arg(table), &e));
    QVERIFY(s.execute(QStringLiteral("ALTER TABLE [%1] ADD [v] DOUBLE").arg(table), &e));
    for (int i = 0; i < rows; ++i)
        QVERIFY(s.execute(
            QStringLiteral("INSERT INTO [%1] ([k], [v]) VALUES('键%2', %2)").arg(table).arg(i),
            &e));
}

// A database with one table of 500 rows, its bytes, and where its user TDEF is.
QByteArray sample_database() {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/s.mdb");
    write_all(path, vx::jet::temp_mdb_image());
    QString error;
    auto s = WriteSession::open(path, QString(), &error);
    fill(*s, QStringLiteral("样本"), 500);
    s->commit(&error);
    return read_all(path);
}

std::uint32_t page_where(const QByteArray& file, const std::function<bool(const char*)>& match) {
    for (std::uint32_t p = 2; p < std::uint32_t(file.size() / kPageSize); ++p)
        if (match(file.constData() + qsizetype(p) * kPageSize)) return p;
    return 0;
}

std::uint32_t user_tdef(const QByteArray& file) {
    return page_where(file,
                      [](const char* p) { return p[0] == 0x02 && std::uint8_t(p[40]) == 0x4E; });
}

} // namespace

class TestCommitAndCheck : public QObject {
    Q_OBJECT
private slots:
    void interrupted_commit_leaves_file_as_it_was();
    void check_finds_damage_data();
    void check_finds_damage();
    void damaged_data_page_takes_no_row();
    void damaged_file_is_refused_before_any_change_data();
    void damaged_file_is_refused_before_any_change();
    void leftovers_of_interrupted_commits_are_removed();
    void files_grow_past_the_inline_global_map();
    void reference_global_map_is_kept();
    void pages_reach_the_file_once_each();
};

void TestCommitAndCheck::interrupted_commit_leaves_file_as_it_was() {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/temp.mdb");
    write_all(path, sample_database());
    const QByteArray before = read_all(path);

    QString error;
    auto s = WriteSession::open(path, QString(), &error);
    QVERIFY(s);
    ExecError e{};
    QVERIFY(s->execute(QStringLiteral("DROP TABLE [样本]"), &e));
    fill(*s, QStringLiteral("新表"), 2000);

    // Count the steps of a whole write, then fail at every one of them.
    int steps = 0;
    {
        AtomicFileWriter counter([&steps](int) { return ++steps, true; }, 16 * 1024);
        const QString scratch = dir.path() + QStringLiteral("/count.mdb");
        QVERIFY(counter.replace(scratch, QByteArray(300 * 1024, 'x'), &error));
        QFile::remove(scratch);
    }
    QVERIFY(steps > 10);
    for (int fail_at = 0;; ++fail_at) {
        bool reached = false;
        s->set_commit_writer(std::make_unique<AtomicFileWriter>(
            [fail_at, &reached](int step) {
                if (step == fail_at) reached = true;
                return step != fail_at;
            },
            16 * 1024));
        const bool committed = s->commit(&error);
        if (!reached) {
            QVERIFY2(committed, qPrintable(error)); // every step passed: the write went through
            break;
        }
        QVERIFY2(!committed, qPrintable(QStringLiteral("step %1").arg(fail_at)));
        QVERIFY(!error.isEmpty());
        QCOMPARE(read_all(path), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("temp.mdb")});
    }
    const QByteArray after = read_all(path);
    QVERIFY(after != before);
    vx::test::require_consistent(after);
}

void TestCommitAndCheck::check_finds_damage_data() {
    QTest::addColumn<std::function<void(QByteArray&)>>("damage");
    QTest::addColumn<QString>("finding");
    using Damage = std::function<void(QByteArray&)>;
    QTest::newRow("wrong key byte") << Damage([](QByteArray& f) {
        const std::uint32_t tdef = user_tdef(f);
        const std::uint32_t leaf =
            page_where(f, [tdef](const char* p) { return p[0] == 0x04 && get_u32(p + 4) == tdef; });
        f[qsizetype(leaf) * kPageSize + 480 + 2] =
            char(f[qsizetype(leaf) * kPageSize + 480 + 2] + 1);
    }) << QStringLiteral("应为");
    QTest::newRow("row count") << Damage([](QByteArray& f) {
        put_u32(f.data() + qsizetype(user_tdef(f)) * kPageSize + 16, 499);
    }) << QStringLiteral("行数");
    QTest::newRow("used page marked free") << Damage([](QByteArray& f) {
        const std::uint32_t tdef = user_tdef(f);
        PageStore store;
        QString error;
        store.load(f, &error);
        store.release(tdef);
        f = store.serialize();
    }) << QStringLiteral("空闲");
    QTest::newRow("data page left out of its map") << Damage([](QByteArray& f) {
        // Clear the first data page's bit in the table's owned-pages map.
        const std::uint32_t tdef = user_tdef(f);
        const std::uint32_t owned = get_u32(f.constData() + qsizetype(tdef) * kPageSize + 55);
        const std::uint32_t data =
            page_where(f, [tdef](const char* p) { return p[0] == 0x01 && get_u32(p + 4) == tdef; });
        char* map_page = f.data() + qsizetype(owned >> 8) * kPageSize;
        const RowSlot slot = data_page_slot(map_page, int(owned & 0xFF));
        char* row = map_page + slot.start;
        QVERIFY(row[0] == 0x00);
        const std::uint32_t bit = data - get_u32(row + 1);
        row[5 + bit / 8] = char(row[5 + bit / 8] & ~(1 << (bit % 8)));
    }) << QStringLiteral("不属于任何对象");
    QTest::newRow("catalog index out of order") << Damage([](QByteArray& f) {
        // Page 8 holds MSysObjects' Id index: swap the first two 9-byte entries.
        char* e = f.data() + 8 * kPageSize + 480;
        std::swap_ranges(e, e + 9, e + 9);
    }) << QStringLiteral("次序");
}

void TestCommitAndCheck::check_finds_damage() {
    QFETCH(std::function<void(QByteArray&)>, damage);
    QFETCH(QString, finding);
    QByteArray file = sample_database();
    QVERIFY(check_database(file).isEmpty());
    damage(file);
    const QStringList problems = check_database(file);
    QVERIFY2(problems.join('\n').contains(finding), qPrintable(problems.join('\n')));
}

void TestCommitAndCheck::damaged_data_page_takes_no_row() {
    // Found by fuzzing: the free-space field promises room while the last row's offset
    // points near the page start; the row must not be written in front of the page.
    QByteArray page(kPageSize, '\0');
    init_data_page(page.data(), 2);
    const QByteArray row(40, 'r');
    QCOMPARE(data_page_append(page.data(), row.constData(), int(row.size())), 0);
    put_u16(page.data() + kDataPageHeader, 30); // slot 0 now claims to start at byte 30
    QCOMPARE(data_page_append(page.data(), row.constData(), int(row.size())), -1);
    const RowSlot slot = data_page_slot(page.data(), 0);
    QVERIFY(slot.start >= kDataPageHeader && slot.end <= kPageSize);
}

// Two tables, the second written last, so its definition is near the end of the file.
QByteArray two_table_database() {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/s.mdb");
    write_all(path, vx::jet::temp_mdb_image());
    QString error;
    auto s = WriteSession::open(path, QString(), &error);
    fill(*s, QStringLiteral("旧表"), 300);
    s->commit(&error);
    fill(*s, QStringLiteral("后表"), 3);
    s->commit(&error);
    return read_all(path);
}

void TestCommitAndCheck::damaged_file_is_refused_before_any_change_data() {
    QTest::addColumn<std::function<void(QByteArray&)>>("damage");
    using Damage = std::function<void(QByteArray&)>;
    QTest::newRow("cut short: a definition past the end") << Damage([](QByteArray& f) {
        std::uint32_t last = 0; // the last table definition
        for (std::uint32_t p = 2; p < std::uint32_t(f.size() / kPageSize); ++p)
            if (f[qsizetype(p) * kPageSize] == 0x02) last = p;
        f.truncate(qsizetype(last) * kPageSize);
    });
    QTest::newRow("a table's data map lists another table's pages") << Damage([](QByteArray& f) {
        // The later table's owned-pages pointer set to the first table's map row.
        std::uint32_t first = 0, later = 0;
        for (std::uint32_t p = 3; p < std::uint32_t(f.size() / kPageSize); ++p)
            if (f[qsizetype(p) * kPageSize] == 0x02 &&
                std::uint8_t(f[qsizetype(p) * kPageSize + 40]) == 0x4E)
                (first ? later : first) = p;
        QVERIFY(first && later);
        const std::uint32_t owned = get_u32(f.constData() + qsizetype(first) * kPageSize + 55);
        put_u32(f.data() + qsizetype(later) * kPageSize + 55, owned);
    });
    QTest::newRow("global map lost") << Damage([](QByteArray& f) {
        f[kPageSize] = 0x00; // page 1 no longer a data page
    });
}

// A damaged file is read as far as it goes, but never written: a new table would land on
// pages that old tables still point at.
void TestCommitAndCheck::damaged_file_is_refused_before_any_change() {
    QFETCH(std::function<void(QByteArray&)>, damage);
    QByteArray file = two_table_database();
    damage(file);
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/temp.mdb");
    write_all(path, file);

    QString error;
    auto s = WriteSession::open(path, QString(), &error);
    if (s) {
        ExecError e{};
        QVERIFY(!s->execute(QStringLiteral("DROP TABLE [旧表]"), &e));
        QVERIFY(!s->execute(QStringLiteral("CREATE TABLE [新表]"), &e));
        QVERIFY2(e.message.contains(QStringLiteral("已损坏")) &&
                     e.message.contains(QStringLiteral("没有做任何修改")),
                 qPrintable(e.message));
        QVERIFY(s->commit(&error));
    } else {
        QVERIFY2(error.contains(QStringLiteral("损坏")), qPrintable(error));
    }
    QCOMPARE(read_all(path), file);
}

void TestCommitAndCheck::leftovers_of_interrupted_commits_are_removed() {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/temp.mdb");
    write_all(path, vx::jet::temp_mdb_image());
    const QByteArray start = vx::jet::temp_mdb_image().left(3 * kPageSize);
    const QStringList ours = {QStringLiteral("temp.mdb.Ab3xYz"), QStringLiteral("temp.mdb.QWERTY")};
    write_all(dir.filePath(ours[0]), start);        // cut off while writing
    write_all(dir.filePath(ours[1]), QByteArray()); // cut off right after creating it
    const QStringList others = {
        QStringLiteral("temp.mdb.bak"),     QStringLiteral("temp.mdb.Ab3xYzq"),
        QStringLiteral("temp.mdb.Ab3-Yz"),  QStringLiteral("temp.mdb.mynote"),
        QStringLiteral("other.mdb.Ab3xYz"), QStringLiteral("xtemp.mdb.Ab3xYz")};
    for (const QString& name : others)
        write_all(dir.filePath(name),
                  name == QStringLiteral("temp.mdb.mynote") ? QByteArray("my own notes") : start);
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("temp.mdb.Folder")));

    QString error;
    QVERIFY(WriteSession::open(path, QString(), &error));
    QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QStringList want =
        others + QStringList{QStringLiteral("temp.mdb"), QStringLiteral("temp.mdb.Folder")};
    left.sort();
    want.sort();
    QCOMPARE(left, want);

    // The names removed are the ones a commit really uses.
    QStringList during;
    AtomicFileWriter probe([&](int step) {
        if (step == 1)
            during = QDir(dir.path()).entryList({QStringLiteral("probe.mdb*")}, QDir::Files);
        return true;
    });
    QVERIFY(probe.replace(dir.filePath(QStringLiteral("probe.mdb")), QByteArray(10, 'x'), &error));
    QCOMPARE(during.size(), 1);
    QVERIFY2(is_commit_temp_name(during.front(), QStringLiteral("probe.mdb")),
             qPrintable(during.front()));
}

// Past what page 1 can map (about 125 MB) the file goes on growing; pages beyond the
// map are in use, as Jet takes them.
void TestCommitAndCheck::files_grow_past_the_inline_global_map() {
    PageStore store;
    QString error;
    QVERIFY(store.load(vx::jet::temp_mdb_image(), &error));
    const std::uint32_t target = 33000;
    std::uint32_t inside = 0, beyond = 0;
    while (store.page_count() < target) {
        const std::uint32_t p = store.allocate();
        if (p == 1000) inside = p;
        if (p == 32900) beyond = p;
    }
    store.release(inside);
    const QByteArray bytes = store.serialize();
    QCOMPARE(bytes.size(), qsizetype(target) * kPageSize);

    PageStore again;
    QVERIFY2(again.load(bytes, &error), qPrintable(error));
    QVERIFY(again.is_free(inside) && again.is_mapped(inside));
    QVERIFY(!again.is_mapped(beyond) && !again.is_free(beyond));
    QVERIFY(!again.is_free(target - 1));
    // A free page is taken again before the file grows; growing further keeps the map as
    // it is and the file readable.
    QCOMPARE(again.allocate(), inside);
    QCOMPARE(again.allocate(), target);
    const QByteArray grown = again.serialize();
    QCOMPARE(grown.size(), qsizetype(target + 1) * kPageSize);
    const auto map_row_length = [](const QByteArray& file) {
        const RowSlot slot = data_page_slot(file.constData() + kPageSize, 0);
        return slot.end - slot.start;
    };
    QCOMPARE(map_row_length(grown), map_row_length(bytes));
    QVERIFY(again.load(grown, &error));
    QVERIFY(!again.is_free(inside));
    QCOMPARE(PageStore::max_pages(), 524288u); // 2 GB of 4 KB pages
}

// A global map that refers to bitmap pages is read and kept up to date.
void TestCommitAndCheck::reference_global_map_is_kept() {
    QByteArray file = sample_database();
    const std::uint32_t bitmap_page = std::uint32_t(file.size() / kPageSize);
    QByteArray bitmap(kPageSize, '\0');
    bitmap[0] = 0x05;
    bitmap[1] = 0x01;
    PageStore plain;
    QString error;
    QVERIFY(plain.load(file, &error));
    for (std::uint32_t p = 0; p < 32736; ++p)
        if (p >= bitmap_page + 1 || plain.is_free(p))
            bitmap[4 + p / 8] = char(bitmap[4 + p / 8] | (1 << (p % 8)));
    file += bitmap;
    char* p1 = file.data() + kPageSize;
    const RowSlot slot = data_page_slot(p1, 0);
    QCOMPARE(slot.end - slot.start, kUsageMapRowSize);
    QByteArray row(kUsageMapRowSize, '\0');
    row[0] = 0x01;
    put_u32(row.data() + 1, bitmap_page);
    data_page_overwrite(p1, 0, row);
    QVERIFY2(check_database(file).isEmpty(), qPrintable(check_database(file).join('\n')));

    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/temp.mdb");
    write_all(path, file);
    auto s = WriteSession::open(path, QString(), &error);
    QVERIFY2(s, qPrintable(error));
    ExecError e{};
    QVERIFY2(s->execute(QStringLiteral("DROP TABLE [样本]"), &e), qPrintable(e.message));
    fill(*s, QStringLiteral("新表"), 10);
    QVERIFY2(s->commit(&error), qPrintable(error));
    const QByteArray after = read_all(path);
    QCOMPARE(after[kPageSize + slot.start], char(0x01));
    vx::test::require_consistent(after);
    // The smaller new table takes the lowest of the dropped table's pages; the rest are
    // marked free in the bitmap page, and the file does not grow.
    QVERIFY(after.size() <= file.size());
    const std::uint32_t old_tdef = user_tdef(file);
    std::uint32_t last_old_page = 0;
    for (std::uint32_t p = 2; p < bitmap_page; ++p) {
        const char* page = file.constData() + qsizetype(p) * kPageSize;
        if (page[0] == 0x01 && get_u32(page + 4) == old_tdef) last_old_page = p;
    }
    PageStore reread;
    QVERIFY(reread.load(after, &error));
    QVERIFY(last_old_page != 0 && reread.is_free(last_old_page));
}

// Commit hands pages to the file as they are done (full data pages at once, the rest at
// the end): each page must arrive exactly once, none changed after it went, and together
// they must make the whole file.
void TestCommitAndCheck::pages_reach_the_file_once_each() {
    class RecordingWriter : public vx::jet::CommitWriter {
    public:
        QByteArray image;
        std::vector<int> writes; // per page
        QString target;
        bool begin(const QString& path, QString*) override {
            target = path;
            image.clear();
            writes.clear();
            return true;
        }
        bool write(qint64 offset, const char* data, qint64 length, QString*) override {
            if (offset % kPageSize || length % kPageSize) return false;
            if (image.size() < offset + length) image.resize(offset + length, '\0');
            std::copy(data, data + length, image.data() + offset);
            for (qint64 p = offset / kPageSize; p < (offset + length) / kPageSize; ++p) {
                if (writes.size() <= size_t(p)) writes.resize(size_t(p) + 1, 0);
                ++writes[size_t(p)];
            }
            return true;
        }
        bool finish(QString*) override {
            write_all(target, image);
            return true;
        }
        void abort() override {}
    };

    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/temp.mdb");
    write_all(path, sample_database());
    QString error;
    auto s = WriteSession::open(path, QString(), &error);
    QVERIFY(s);
    auto writer = std::make_unique<RecordingWriter>();
    RecordingWriter* seen = writer.get();
    s->set_commit_writer(std::move(writer));
    ExecError e{};
    QVERIFY(s->execute(QStringLiteral("DROP TABLE [样本]"), &e));
    fill(*s, QStringLiteral("新表"), 3000); // some thirty data pages and a two-level index
    QVERIFY2(s->commit(&error), qPrintable(error));
    QVERIFY(seen->writes.size() > 40);
    for (size_t p = 0; p < seen->writes.size(); ++p)
        QVERIFY2(
            seen->writes[p] == 1,
            qPrintable(QStringLiteral("page %1 written %2 times").arg(p).arg(seen->writes[p])));
    const QByteArray file = read_all(path);
    QCOMPARE(file.size(), qsizetype(seen->writes.size()) * kPageSize);
    vx::test::require_consistent(file);

    // The session goes on from the file it wrote.
    QVERIFY(s->execute(QStringLiteral("INSERT INTO [新表] ([k], [v]) VALUES('又一个', 1)"), &e));
    QVERIFY(!s->execute(QStringLiteral("INSERT INTO [新表] ([k], [v]) VALUES('键2999', 1)"), &e));
    QCOMPARE(e.kind, vx::jet::ExecErrorKind::Duplicate);
    QVERIFY2(s->commit(&error), qPrintable(error));
    vx::test::require_consistent(read_all(path));
}

QTEST_GUILESS_MAIN(TestCommitAndCheck)
#include "test_commit_and_check.moc"
