// The carried empty database: deterministic, shaped like the engine-made model file, and
// readable by our reader.

#include "services/jet/jet_database.h"
#include "services/jet/write/empty_database.h"
#include "services/jet/write/jet_writer.h"
#include "services/jet/write/table_def_bytes.h"
#include "support/fixtures.h"
#include "write_test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vx::jet;
using namespace vx::jet::write;

namespace {

// Zeroes the bytes the engine leaves uninitialised in a TDEF: fixed offsets of variable
// columns and an unused word of each index (unused index column slots are always encoded
// with zero flags).
QByteArray normalized_tdef(const char* page) {
    // Parses the page, zeroes the bytes that vary, and re-encodes it through our own encoder. Only
    // the first page of the result is kept. If parsing fails, a marker text is returned instead;
    // it can never equal a page, so the comparison fails and shows the parse error.
    TableDef d;
    QString error;
    if (!parse_table_def(QByteArray(page, kPageSize), &d, &error))
        return QByteArray("unparsable: ") + error.toUtf8();
    for (ColumnDef& c : d.columns)
        if (!c.is_fixed()) c.fixed_offset = 0;
    for (RealIndexDef& r : d.real_indexes)
        r.reserved = 0;
    return split_tdef_pages(encode_table_def(d), {0})[0];
}

} // namespace

class TestEmptyDatabase : public QObject {
    Q_OBJECT
private slots:
    void same_bytes_every_run();
    void matches_engine_made_model();
    void our_reader_sees_only_system_tables();
    void ensure_writes_only_when_missing();
};

// The cached image must have a fixed size and must match a fresh build_empty_database() byte for
// byte, so building it again gives the same bytes each run.
void TestEmptyDatabase::same_bytes_every_run() {
    const QByteArray& image = vx::jet::temp_mdb_image();
    QCOMPARE(image.size(), 106496);
    QCOMPARE(build_empty_database(), image);
    QCOMPARE(image.mid(4, 15), QByteArray("Standard Jet DB"));
    QCOMPARE(int(image[0x14]), 1);
}

void TestEmptyDatabase::matches_engine_made_model() {
    VX_REQUIRE_FIXTURES("mdb");
    QFile f(vx::test::fixture_path("mdb/adox_jet4.mdb"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray model = f.readAll();
    const QByteArray ours = vx::jet::temp_mdb_image();
    // The model file must have exactly kEmptyDatabaseUsedPages pages. Our image may be longer, and
    // the loop at the end of this method requires every byte past those pages to be zero.
    QCOMPARE(model.size(), kEmptyDatabaseUsedPages * kPageSize);
    for (int p = 0; p < kEmptyDatabaseUsedPages; ++p) {
        const char* a = ours.constData() + p * kPageSize;
        const char* b = model.constData() + p * kPageSize;
        // Table definition pages, whose first byte is 0x02, are compared with the model page after
        // it has been normalised. Every other page must match exactly.
        if (a[0] == 0x02) {
            QCOMPARE(QByteArray(a, kPageSize), normalized_tdef(b));
            continue;
        }
        // Stops at the first differing byte and reports the page, the offset and both values as
        // two-digit hex.
        for (int i = 0; i < kPageSize; ++i)
            if (a[i] != b[i])
                QFAIL(qPrintable(QStringLiteral("page %1 differs at byte %2: %3 instead of %4")
                                     .arg(p)
                                     .arg(i)
                                     .arg(std::uint8_t(a[i]), 2, 16, QLatin1Char('0'))
                                     .arg(std::uint8_t(b[i]), 2, 16, QLatin1Char('0'))));
    }
    for (int i = kEmptyDatabaseUsedPages * kPageSize; i < ours.size(); ++i)
        QCOMPARE(int(ours[i]), 0);
}

void TestEmptyDatabase::our_reader_sees_only_system_tables() {
    vx::jet::OpenError err;
    QString message;
    // Opens the image straight from memory, with no password and no file on disk.
    auto db = vx::jet::Database::open_bytes(vx::jet::temp_mdb_image(), QString(), &err, &message);
    QVERIFY2(db, qPrintable(message));
    QVERIFY(db->user_tables().isEmpty());
    QVERIFY(!db->needs_password());
    QVERIFY(db->find_table(QStringLiteral("MSysObjects")));
    QVERIFY(db->find_table(QStringLiteral("MSysACEs")));
    vx::test::require_consistent(vx::jet::temp_mdb_image());
}

// ensure_temp_mdb writes the image only when temp.mdb is missing. It returns true when the file is
// already there, whatever the file holds. It returns false when the folder does not exist.
void TestEmptyDatabase::ensure_writes_only_when_missing() {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/temp.mdb");
    QVERIFY(vx::jet::ensure_temp_mdb(dir.path()));
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), vx::jet::temp_mdb_image());
    written.close();

    // Whatever an existing file holds, it stays.
    QVERIFY(written.open(QIODevice::WriteOnly | QIODevice::Truncate));
    written.write("not a database");
    written.close();
    QVERIFY(vx::jet::ensure_temp_mdb(dir.path()));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("not a database"));

    QVERIFY(!vx::jet::ensure_temp_mdb(dir.path() + QStringLiteral("/no/such/folder")));
}

QTEST_GUILESS_MAIN(TestEmptyDatabase)
#include "test_empty_database.moc"
