// What the reader gives for real Access files: passwords, open errors, typed values,
// text in its three encodings, dates Access can hold, row order, encoded pages.

#include "crafted_file.h"
#include "services/common/text.h"
#include "services/jet/field_values.h"
#include "services/jet/jet_database.h"
#include "services/jet/row_decoder.h"
#include "services/jet/text_codec.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace vx::jet;
using vx::jet::test::patch_plain_header;
using vx::jet::test::read_fixture;

// Registers OpenError so it can be a QTest data column and a QFETCH type.
Q_DECLARE_METATYPE(vx::jet::OpenError)

namespace {

// all_rows: copies each delivered row. On failure it logs the error and returns the rows gathered
// so far, so a failure shows up as a short count rather than an exception.
std::vector<std::vector<vx::Value>> all_rows(const Database& db, const QString& table) {
    std::vector<std::vector<vx::Value>> rows;
    QString error;
    const bool ok = db.read_rows(
        table,
        [&](std::vector<vx::Value>& r) {
            rows.push_back(r);
            return true;
        },
        &error);
    if (!ok) qWarning("%s", qPrintable(error));
    return rows;
}

// open_fixture: opens a sample's bytes in memory. On failure it logs the message and returns null,
// leaving the caller's QVERIFY to fail.
std::unique_ptr<Database> open_fixture(const QString& name, const QString& password = {}) {
    OpenError error;
    QString message;
    auto db = Database::open_bytes(read_fixture(name), password, &error, &message);
    if (!db) qWarning("%s: %s", qPrintable(name), qPrintable(message));
    return db;
}

// Builds an expected datetime value; time fields left out default to midnight.
vx::Value date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return vx::Value::datetime(vx::DateTime{y, mo, d, h, mi, s, ms});
}

} // namespace

// Slots ending in _data feed the slot of the same name row by row. Slots that need sample files
// skip through VX_REQUIRE_FIXTURES when the files are absent.
class JetReaderTest : public QObject {
    Q_OBJECT
private slots:
    void header_fields();
    void password_data();
    void password();
    void jet3_password();
    void open_paths();
    void open_errors_data();
    void open_errors();
    void every_type_reads_as_its_value();
    void unicode_text_plain_and_compressed();
    void jet3_text_follows_the_code_page();
    void dates_from_year_100_to_9999_and_times_of_day();
    void moved_rows_keep_their_place();
    void encoded_pages_are_read();
    void tables_are_found_without_regard_to_case();
    void deleted_columns_leave_gaps();
    void exact_number_texts_data();
    void exact_number_texts();
    void compressed_text_toggles_data();
    void compressed_text_toggles();
};

void JetReaderTest::header_fields() {
    VX_REQUIRE_FIXTURES("mdb");
    const auto jet4 = open_fixture(QStringLiteral("V2000_no-password.mdb"));
    QVERIFY(jet4);
    const Header& h = jet4->page_file().header();
    QCOMPARE(h.version, JetVersion::Jet4);
    QCOMPARE(jet4->page_file().page_size(), 4096);
    QCOMPARE(h.code_page, 1252);
    QCOMPARE(h.sort_lcid, std::uint16_t(0x0409));
    // Its creator recorded the creation time as 2022-01-07 16:20:28.023.
    QCOMPARE(vx::serial_to_datetime(h.creation_date), (vx::DateTime{2022, 1, 7, 16, 20, 28, 23}));

    const auto jet3 = open_fixture(QStringLiteral("testV1997.mdb"));
    QVERIFY(jet3);
    QCOMPARE(jet3->version(), JetVersion::Jet3);
    QCOMPARE(jet3->page_file().page_size(), 2048);
    QCOMPARE(jet3->code_page(), 1252);
    // Table2 has 89 columns, so its definition continues on a second page.
    const auto wide = jet3->table(QStringLiteral("Table2"));
    QVERIFY(wide);
    QCOMPARE(wide->columns.size(), std::size_t(89));
    // find_table returns the catalog entry whose definition lists the pages it spans, two here.
    QCOMPARE(jet3->table_def(*jet3->find_table(QStringLiteral("Table2"))).pages.size(),
             std::size_t(2));
}

// password_data: protected_file is both what has_password must report and what needs_password must
// say after a successful open. The rows show the password is compared case-sensitively and in
// full, and a password given for an unprotected file is ignored.
void JetReaderTest::password_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("password");
    QTest::addColumn<OpenError>("expected");
    QTest::addColumn<bool>("protected_file");
    QTest::newRow("2000, none given") << "V2000_with-password.mdb"
                                      << "" << OpenError::WrongPassword << true;
    QTest::newRow("2000, right") << "V2000_with-password.mdb"
                                 << "password" << OpenError::None << true;
    QTest::newRow("2000, other case") << "V2000_with-password.mdb"
                                      << "Password" << OpenError::WrongPassword << true;
    QTest::newRow("2003, right") << "V2003_with-password.mdb"
                                 << "password" << OpenError::None << true;
    QTest::newRow("2003, prefix") << "V2003_with-password.mdb"
                                  << "passwor" << OpenError::WrongPassword << true;
    QTest::newRow("2003, longer") << "V2003_with-password.mdb"
                                  << "password1" << OpenError::WrongPassword << true;
    QTest::newRow("no password") << "V2003_no-password.mdb"
                                 << "" << OpenError::None << false;
    QTest::newRow("no password, one given") << "V2000_no-password.mdb"
                                            << "x" << OpenError::None << false;
}

void JetReaderTest::password() {
    VX_REQUIRE_FIXTURES("mdb");
    QFETCH(QString, file);
    QFETCH(QString, password);
    QFETCH(OpenError, expected);
    QFETCH(bool, protected_file);

    QCOMPARE(Database::has_password(vx::test::fixture_path("mdb/" + file)),
             std::optional<bool>(protected_file));
    // error starts as Io, so comparing with None proves that open actually wrote the result.
    OpenError error = OpenError::Io;
    QString message;
    const auto db =
        Database::open(vx::test::fixture_path("mdb/" + file), password, &error, &message);
    QCOMPARE(error, expected);
    QCOMPARE(bool(db), expected == OpenError::None);
    if (db) {
        QCOMPARE(db->needs_password(), protected_file);
        // Every row that opens shows the same single table, Table1, with 3 rows.
        QCOMPARE(db->user_tables(), QStringList{QStringLiteral("Table1")});
        QCOMPARE(all_rows(*db, QStringLiteral("Table1")).size(), std::size_t(3));
    }
}

void JetReaderTest::jet3_password() {
    VX_REQUIRE_FIXTURES("mdb");
    // Access 97 keeps the password in the code page, without the date mask.
    QByteArray file = read_fixture(QStringLiteral("testV1997.mdb"));
    // The 20-byte field at 0x42 holds "Secret" followed by zeros. Both an empty password and a
    // differently cased one must fail.
    QByteArray field(20, '\0');
    field.replace(0, 6, "Secret");
    patch_plain_header(file, 0x42, field);
    OpenError error;
    QString message;
    QVERIFY(!Database::open_bytes(file, QString(), &error, &message));
    QCOMPARE(error, OpenError::WrongPassword);
    QVERIFY(!Database::open_bytes(file, QStringLiteral("secret"), &error, &message));
    QCOMPARE(error, OpenError::WrongPassword);
    const auto db = Database::open_bytes(file, QStringLiteral("Secret"), &error, &message);
    QVERIFY(db);
    // The Jet 3 sample holds 4 user tables.
    QCOMPARE(db->user_tables().size(), 4);
}

void JetReaderTest::open_paths() {
    QTemporaryDir dir;
    OpenError error = OpenError::None;
    QString message;
    QVERIFY(
        !Database::open(dir.filePath(QStringLiteral("missing.mdb")), QString(), &error, &message));
    QCOMPARE(error, OpenError::NotFound);
    // A directory path opens nothing and is reported as not an Access file, not as missing.
    QVERIFY(!Database::open(dir.path(), QString(), &error, &message));
    QCOMPARE(error, OpenError::NotAccessFile);
    // has_password gives nullopt when the file cannot be read, as opposed to false for an
    // unprotected file.
    QCOMPARE(Database::has_password(dir.filePath(QStringLiteral("missing.mdb"))), std::nullopt);
    // An empty file cannot be mapped; it is read instead and is no database.
    QFile empty(dir.filePath(QStringLiteral("empty.mdb")));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QVERIFY(!Database::open(empty.fileName(), QString(), &error, &message));
    QCOMPARE(error, OpenError::NotAccessFile);
}

void JetReaderTest::open_errors_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<OpenError>("expected");
    // QTest needs at least one data row. This placeholder reaches open_errors, where
    // VX_REQUIRE_FIXTURES skips it before the empty bytes are used.
    if (!vx::test::fixtures_present(QStringLiteral("mdb"))) {
        QTest::newRow("no sample files") << QByteArray() << OpenError::None; // skipped below
        return;
    }
    const QByteArray jet4 = read_fixture(QStringLiteral("V2003_no-password.mdb"));
    QByteArray ace = jet4;
    // The 15 bytes at offset 4 are replaced with the Access 2007 engine name, so the signature no
    // longer matches a Jet file.
    ace.replace(4, 15, "Standard ACE DB");
    QByteArray newer = jet4;
    // Byte 0x14 is the format code that also chooses the page size; here it is set to 2.
    newer[0x14] = 2;
    QTest::newRow("empty") << QByteArray() << OpenError::NotAccessFile;
    QTest::newRow("text file") << QByteArray("Name,Value\n", 11).repeated(400)
                               << OpenError::NotAccessFile;
    QTest::newRow("workbook signature")
        << QByteArray::fromHex("d0cf11e0a1b11ae1").leftJustified(8192, '\0')
        << OpenError::NotAccessFile;
    QTest::newRow("Access 2007 file") << ace << OpenError::NotAccessFile;
    QTest::newRow("newer format code") << newer << OpenError::NotAccessFile;
    // 3000 bytes stop inside the 4096-byte header page, and 2 * 4096 stops after page 1.
    QTest::newRow("cut inside the header") << jet4.left(3000) << OpenError::Damaged;
    QTest::newRow("cut before the catalog") << jet4.left(2 * 4096) << OpenError::Damaged;
    QTest::newRow("cut inside the catalog") << jet4.left(2 * 4096 + 100) << OpenError::Damaged;
}

void JetReaderTest::open_errors() {
    VX_REQUIRE_FIXTURES("mdb");
    QFETCH(QByteArray, bytes);
    QFETCH(OpenError, expected);
    OpenError error = OpenError::None;
    QString message;
    QVERIFY(!Database::open_bytes(bytes, QString(), &error, &message));
    QCOMPARE(error, expected);
    // Every failed open must also give a non-empty message.
    QVERIFY(!message.isEmpty());
}

void JetReaderTest::every_type_reads_as_its_value() {
    VX_REQUIRE_FIXTURES("mdb");
    for (const char* file : {"testV2000.mdb", "testV2003.mdb", "testV1997.mdb"}) {
        const auto db = open_fixture(QString::fromLatin1(file));
        QVERIFY(db);
        auto rows = all_rows(*db, QStringLiteral("Table1"));
        QCOMPARE(rows.size(), std::size_t(2));
        // Access 97 stored the two rows the other way round.
        if (rows[0][0] != vx::Value::text("abcdefg")) std::swap(rows[0], rows[1]);
        // The nine columns in order: two texts, byte, integer, long, double, date, currency as
        // exact text, and yes/no.
        const std::vector<vx::Value> first = {
            vx::Value::text("abcdefg"), vx::Value::text("hijklmnop"), vx::Value::uint8(2),
            vx::Value::int16(222),      vx::Value::int32(333333333),  vx::Value::real(444.555),
            date(1974, 9, 21),          vx::Value::text("3.5"),       vx::Value::boolean(true)};
        const std::vector<vx::Value> second = {
            vx::Value::text("a"), vx::Value::text("b"), vx::Value::uint8(0),
            vx::Value::int16(0),  vx::Value::int32(0),  vx::Value::real(0),
            date(1981, 12, 12),   vx::Value::text("0"), vx::Value::boolean(false)};
        QVERIFY2(rows[0] == first, file);
        QVERIFY2(rows[1] == second, file);
        const auto info = db->table(QStringLiteral("Table1"));
        // The currency value arrives as text, yet the column still reports type kMoney.
        QCOMPARE(info->columns[7].type, int(kMoney)); // the SQL layer sorts it as a number
    }
}

void JetReaderTest::unicode_text_plain_and_compressed() {
    VX_REQUIRE_FIXTURES("mdb");
    const auto db = open_fixture(QStringLiteral("testUnicodeCompV2003.mdb"));
    QVERIFY(db);
    QStringList texts;
    // Column 1 of each row holds the text under test.
    for (const auto& row : all_rows(*db, QStringLiteral("Table")))
        texts << row[1].as_text();
    QCOMPARE(
        texts.mid(0, 7),
        (QStringList{
            u"only ascii chars"_qs, u"ääkkösiä"_qs, u"Мир"_qs,
            u"\u03F0\u03B1\u1F76 \u03C4\u1F79\u03C4' \u1F10\u03B3\u1F7C \u039A\u1F7B\u03F0\u03BB\u03C9\u03C0\u03B1"_qs,
            u"漢字仮名交じり文"_qs, u"3L9\u001D52\u0002_AB(\u00A5\u0005!!V"_qs, u"ümlaut"_qs}));
    // The last value holds every character from U+0001 to U+00FF, all compressed.
    QString all;
    // Codes 1 through 0xFF give 255 characters.
    for (char16_t c = 1; c <= 0xFF; ++c)
        all.append(QChar(c));
    QCOMPARE(texts[7], all);
}

void JetReaderTest::jet3_text_follows_the_code_page() {
    VX_REQUIRE_FIXTURES("mdb");
    // An Access 97 file saved on a Chinese system: code page 936 in the header, GBK bytes
    // in the rows and in the names. Made from the English sample by changing both.
    QByteArray file = read_fixture(QStringLiteral("testV1997.mdb"));
    patch_plain_header(file, 0x3C, QByteArray::fromHex("a803"));   // 936
    const QByteArray first = vx::gb18030_encode(u"中文字x"_qs);    // as long as "abcdefg"
    const QByteArray second = vx::gb18030_encode(u"汉字表格x"_qs); // as long as "hijklmnop"
    QCOMPARE(first.size(), 7);
    QCOMPARE(second.size(), 9);
    // Each replacement keeps its byte length, so no offset in the file moves: "表格1x" takes 2 + 2 +
    // 1 + 1 = 6 bytes, the same as "Table1".
    QVERIFY(file.count("abcdefg") >= 1);
    file.replace("abcdefg", first);
    file.replace("hijklmnop", second);
    file.replace("Table1", vx::gb18030_encode(u"表格1x"_qs));
    const auto db = Database::open_bytes(file, QString(), nullptr, nullptr);
    QVERIFY(db);
    QCOMPARE(db->code_page(), 936);
    QVERIFY(db->user_tables().contains(u"表格1x"_qs));
    const auto rows = all_rows(*db, u"表格1x"_qs);
    QCOMPARE(rows.size(), std::size_t(2));
    // at(1) is used because the Jet 3 sample stores the "abcdefg" row second.
    QCOMPARE(rows.at(1).at(0).as_text(), u"中文字x"_qs);
    QCOMPARE(rows.at(1).at(1).as_text(), u"汉字表格x"_qs);
}

void JetReaderTest::dates_from_year_100_to_9999_and_times_of_day() {
    VX_REQUIRE_FIXTURES("mdb");
    const auto db = open_fixture(QStringLiteral("testIndexCodes.mdb"));
    QVERIFY(db);
    const auto rows = all_rows(*db, QStringLiteral("Table6"));
    QVERIFY(rows.size() >= 20);
    // Stored serials: 0, -23, -34534, 0.000345134, -0.00035134, -94.430034345, 1.1, -1.1.
    // A negative serial counts whole days back from 1899-12-30, its fraction is still the
    // time of that day.
    QCOMPARE(rows[0][1], date(1899, 12, 30));
    // Serial -23 is 23 days back from 1899-12-30.
    QCOMPARE(rows[3][1], date(1899, 12, 7));
    QCOMPARE(rows[4][1], date(1805, 6, 12));
    // 0.000345134 of a day * 86400 = 29.82 s.
    QCOMPARE(rows[9][1], date(1899, 12, 30, 0, 0, 29, 820));
    // -0.00035134 goes back no whole days, and 0.00035134 * 86400 = 30.356 s is still counted
    // forward into that day.
    QCOMPARE(rows[10][1], date(1899, 12, 30, 0, 0, 30, 356));
    // -94.430034345 goes 94 days back to 1899-09-27, and 0.430034345 * 86400 = 37154.967 s gives
    // 10:19:14.967.
    QCOMPARE(rows[14][1], date(1899, 9, 27, 10, 19, 14, 967));
    // 0.1 day is 2 h 24 min: 1.1 lands a day after the epoch and -1.1 a day before it, both at
    // 02:24.
    QCOMPARE(rows[18][1], date(1899, 12, 31, 2, 24));
    QCOMPARE(rows[19][1], date(1899, 12, 29, 2, 24));

    // The last second Access can hold, and a stored number no date can have.
    PageFile no_file;
    TableDef no_table;
    // The decoder gets an empty page file and table, and value() is handed the field's 8 bytes
    // directly, so a DateTime column never reads the file.
    const RowDecoder decoder(no_file, no_table, 1252);
    ColumnDef column;
    column.type = kDateTime;
    auto as_date = [&](double serial) {
        QByteArray b(8, '\0');
        // The double is copied in host byte order as the field's 8 bytes.
        std::memcpy(b.data(), &serial, 8);
        RawField f;
        f.is_null = false;
        f.bytes = ByteView(reinterpret_cast<const std::uint8_t*>(b.constData()), 8);
        return decoder.value(column, f);
    };
    // 2958465 whole days reach 9999-12-31, and 86399/86400 of a day is 23:59:59.
    QCOMPARE(as_date(2958465.0 + 86399.0 / 86400.0), date(9999, 12, 31, 23, 59, 59));
    // Going -657434 days back lands on 100-01-01.
    QCOMPARE(as_date(-657434.0), date(100, 1, 1));
    // Out-of-range serials and NaN both become NULL rather than a wrong date.
    QCOMPARE(as_date(1e300), vx::Value::null());
    QCOMPARE(as_date(std::nan("")), vx::Value::null());
}

void JetReaderTest::moved_rows_keep_their_place() {
    VX_REQUIRE_FIXTURES("mdb");
    // Rows 3 and 5 grew on update and now live on another page; their slots only point
    // there. They still come in their original place.
    const auto db = open_fixture(QStringLiteral("overflowTestV2000.mdb"));
    QVERIFY(db);
    QStringList first_texts;
    // The first non-null value of each row, cut to 4 characters, tags that row.
    for (const auto& row : all_rows(*db, QStringLiteral("Table1")))
        for (const vx::Value& v : row)
            if (!v.is_null()) {
                first_texts << v.as_text().left(4);
                break;
            }
    QCOMPARE(first_texts, (QStringList{"row1", "row2", "row3", "row4", "row5", "row6", "row7"}));
}

void JetReaderTest::encoded_pages_are_read() {
    VX_REQUIRE_FIXTURES("mdb");
    // "Encode database" RC4-encodes every page after the header with (key ^ page number).
    const QByteArray plain = read_fixture(QStringLiteral("V2000_no-password.mdb"));
    // Pages from 1 up are each encoded with the key and their own page number, while page 0 stays
    // plain. The key is written into the header at 0x3E as its little-endian bytes.
    QByteArray encoded = plain;
    const std::uint32_t key = 0x5A17C3E1;
    patch_plain_header(encoded, 0x3E, QByteArray::fromHex("e1c3175a"));
    for (qsizetype p = 1; p < encoded.size() / 4096; ++p)
        rc4_apply_page_key(key, std::uint32_t(p),
                           reinterpret_cast<std::uint8_t*>(encoded.data() + p * 4096), 4096);
    QVERIFY(encoded.mid(4096) != plain.mid(4096));

    // A deep copy from raw data, so any change made to encoded in place would show as a
    // difference.
    const QByteArray encoded_copy(encoded.constData(), encoded.size());
    const auto a = Database::open_bytes(plain, QString(), nullptr, nullptr);
    const auto b = Database::open_bytes(encoded, QString(), nullptr, nullptr);
    QVERIFY(a && b);
    QCOMPARE(b->page_file().header().database_key, key);
    QCOMPARE(b->user_tables(), a->user_tables());
    const auto expected = all_rows(*a, QStringLiteral("Table1"));
    QVERIFY(all_rows(*b, QStringLiteral("Table1")) == expected);
    QVERIFY(encoded == encoded_copy); // decoded in a copy, not in the caller's bytes

    // From a file the pages are mapped, and decoding them must not reach the file.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("encoded.mdb"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(encoded) == encoded.size());
    out.close();
    const auto c = Database::open(path, QString(), nullptr, nullptr);
    QVERIFY(c);
    // Opening from a path maps the file. Reading the file back afterwards shows that decoding
    // worked on a copy and left the bytes on disk as written.
    QVERIFY(c->page_file().bytes().is_mapped());
    QVERIFY(all_rows(*c, QStringLiteral("Table1")) == expected);
    QFile back(path);
    QVERIFY(back.open(QIODevice::ReadOnly));
    QVERIFY(back.readAll() == encoded_copy);
}

void JetReaderTest::tables_are_found_without_regard_to_case() {
    VX_REQUIRE_FIXTURES("mdb");
    const auto db = open_fixture(QStringLiteral("indexTestV2000.mdb"));
    QVERIFY(db);
    // A name in a different case finds the table, which reports its stored spelling.
    const auto info = db->table(QStringLiteral("tABLE2"));
    QVERIFY(info);
    QCOMPARE(info->name, QStringLiteral("Table2"));
    QString error;
    QVERIFY(!db->table(QStringLiteral("Table9"), &error));
    QVERIFY(!error.isEmpty());
    // A missing table makes both table() and read_rows() fail and fill in an error.
    QVERIFY(!db->read_rows(
        QStringLiteral("Table9"), [](auto&) { return true; }, &error));
    // System tables exist in the catalog but are not user tables.
    QVERIFY(db->find_table(QStringLiteral("MSysObjects")));
    QVERIFY(!db->user_tables().contains(QStringLiteral("MSysObjects")));
    // An engine-made empty database has no user table at all.
    const auto empty = open_fixture(QStringLiteral("adox_jet4.mdb"));
    QVERIFY(empty);
    QVERIFY(empty->user_tables().isEmpty());
    // A sink that says stop ends the read early, and that is not a failure.
    int seen = 0;
    // The sink returns ++seen < 1, which is false on the first row, so exactly one row is
    // delivered and read_rows still returns true.
    QVERIFY(db->read_rows(
        QStringLiteral("Table1"), [&](auto&) { return ++seen < 1; }, &error));
    QCOMPARE(seen, 1);
}

void JetReaderTest::deleted_columns_leave_gaps() {
    VX_REQUIRE_FIXTURES("mdb");
    const auto db = open_fixture(QStringLiteral("delColTestV2000.mdb"));
    QVERIFY(db);
    const auto info = db->table(QStringLiteral("Table1"));
    QVERIFY(info);
    std::vector<int> numbers;
    for (const ColumnInfo& c : info->columns)
        numbers.push_back(c.number);
    // Columns 1 and 4 were deleted, and the remaining columns keep their numbers instead of being
    // renumbered.
    QCOMPARE(numbers, (std::vector<int>{0, 2, 3, 5}));
}

void JetReaderTest::exact_number_texts_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("expected");
    // Writes a signed 64-bit integer as little-endian bytes. Currency is that integer over 10000,
    // so 35000 is 3.5 and -1 is -0.0001.
    auto money = [](qint64 v) {
        QByteArray b(8, '\0');
        for (int i = 0; i < 8; ++i)
            b[i] = char((quint64(v) >> (8 * i)) & 0xFF);
        return b;
    };
    QTest::newRow("currency 3.5") << money(35000) << int(kMoney) << 0 << "3.5";
    QTest::newRow("currency -12") << money(-120000) << int(kMoney) << 0 << "-12";
    QTest::newRow("currency 1234.5678") << money(12345678) << int(kMoney) << 0 << "1234.5678";
    QTest::newRow("currency -0.0001") << money(-1) << int(kMoney) << 0 << "-0.0001";
    // The int64 minimum must print in full, all four decimals included.
    QTest::newRow("currency min") << money(std::numeric_limits<qint64>::min()) << int(kMoney) << 0
                                  << "-922337203685477.5808";
    // Decimal: sign byte, then four little-endian words, the most significant first.
    auto decimal = [](bool negative, unsigned __int128 m) {
        QByteArray b(17, '\0');
        b[0] = negative ? char(0x80) : char(0);
        for (int w = 0; w < 4; ++w) {
            // Word w takes the bits from 32 * (3 - w) upward, so word 0 holds the top 32 bits;
            // inside each word the low byte goes first.
            const quint32 word = quint32(m >> (32 * (3 - w)));
            for (int i = 0; i < 4; ++i)
                b[1 + 4 * w + i] = char((word >> (8 * i)) & 0xFF);
        }
        return b;
    };
    // big is 10^27. big + 1 at scale 10 has 28 digits, 18 before the point and 10 after.
    unsigned __int128 big = 1;
    for (int i = 0; i < 27; ++i)
        big *= 10;
    QTest::newRow("decimal 12.5") << decimal(false, 125) << int(kNumeric) << 1 << "12.5";
    // 10 at scale 4 is 0.0010, and the expected text drops the trailing zero.
    QTest::newRow("decimal -0.001") << decimal(true, 10) << int(kNumeric) << 4 << "-0.001";
    // A set sign bit with a zero magnitude still prints as 0.
    QTest::newRow("decimal -0 is 0") << decimal(true, 0) << int(kNumeric) << 2 << "0";
    QTest::newRow("decimal 2^64") << decimal(false, (unsigned __int128)1 << 64) << int(kNumeric)
                                  << 0 << "18446744073709551616";
    QTest::newRow("decimal 28 digits")
        << decimal(false, big + 1) << int(kNumeric) << 10 << "100000000000000000.0000000001";
    // Only the most significant word is 1, so the value is 2^96.
    QTest::newRow("decimal byte order") << QByteArray::fromHex("00"
                                                               "01000000"
                                                               "00000000"
                                                               "00000000"
                                                               "00000000")
                                        << int(kNumeric) << 0 << "79228162514264337593543950336";
    // The first three groups come out byte-reversed and the last two in stored order, as the
    // expected text shows.
    QTest::newRow("guid") << QByteArray::fromHex("3a3096bcb8534d47acc1d2eb8d0b09d5") << int(kGuid)
                          << 0 << "{BC96303A-53B8-474D-ACC1-D2EB8D0B09D5}";
}

void JetReaderTest::exact_number_texts() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, type);
    QFETCH(int, scale);
    QFETCH(QString, expected);
    const ByteView v(bytes);
    if (type == kMoney) {
        // The 8 bytes are read as one u64 and then reinterpreted as signed.
        QCOMPARE(currency_text(static_cast<qint64>(v.u64(0))), expected);
    } else if (type == kGuid) {
        QCOMPARE(guid_text(v), expected);
    } else {
        QCOMPARE(decimal_text(v, scale), expected);
    }
}

void JetReaderTest::compressed_text_toggles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    // Without the FF FE marker, the bytes are read as UTF-16LE pairs.
    QTest::newRow("plain UTF-16") << QByteArray::fromHex("2d4e8765") << u"中文"_qs;
    QTest::newRow("compressed Latin-1") << QByteArray::fromHex("fffe61e462") << u"aäb"_qs;
    // After the marker each byte is one character; a 00 byte switches to two-byte units, and the
    // next 00 switches back.
    QTest::newRow("switch to two bytes and back")
        << QByteArray::fromHex("fffe61002d4e00 62") << u"a中b"_qs;
    QTest::newRow("marker only") << QByteArray::fromHex("fffe") << QString();
    // The lone byte after the switch does not complete a unit and is dropped.
    QTest::newRow("odd byte left over") << QByteArray::fromHex("fffe61002d") << u"a"_qs;
}

void JetReaderTest::compressed_text_toggles() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(decode_jet4_text(ByteView(bytes)), expected);
}

QTEST_GUILESS_MAIN(JetReaderTest)
#include "test_jet_reader.moc"
