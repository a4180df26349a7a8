// Damaged input: whatever the bytes say, opening and reading end with a value or a clear
// error, never a crash, a hang or a read outside the file. Small crafted databases show
// each rule; sweeps over cut and scrambled sample files catch the rest.

#include "crafted_file.h"
#include "services/jet/jet_database.h"
#include "services/jet/row_decoder.h"
#include "services/jet/table_scan.h"

#include <QtTest>

#include <random>

using namespace vx::jet;
using namespace vx::jet::test;

namespace {

// The crafted database: page 1 the TDEF of a table (0 Id Long, 1 Name Text, 2 Notes
// Memo), page 2 its data page, page 3 its two usage maps, page 4 an LVAL page.
constexpr std::uint32_t kTdef = 1, kData = 2, kMaps = 3, kLval = 4;

// make_tdef: builds a TDEF page in four parts: a 63-byte fixed header, one 25-byte descriptor per
// column, the names as UTF-16 each preceded by its byte count, and an FF FF end mark. next_page at
// offset 4 chains a continuation page, so passing kTdef makes the definition continue on itself.
// The damage cases pass page_type 0x01 to give the definition a data page's type.
QByteArray make_tdef(std::uint32_t next_page = 0, std::uint8_t page_type = 0x02) {
    QByteArray t(63, '\0');
    t[0] = char(page_type);
    t[1] = 0x01;
    put_u32(t, 4, next_page);
    put_u32(t, 12, 1625);
    t[40] = 0x4E;
    put_u16(t, 41, 3); // max columns
    put_u16(t, 43, 2); // variable columns
    put_u16(t, 45, 3); // columns
    // The u32s at 55 and 59 are (page << 8) | row references to rows 0 and 1 of the usage-map
    // page, the two rows map_page builds.
    put_u32(t, 55, (kMaps << 8) | 0);
    put_u32(t, 59, (kMaps << 8) | 1);
    struct Col {
        std::uint8_t type;
        std::uint16_t var_index;
        std::uint8_t flags;
        std::uint16_t length;
        const char* name;
    };
    // Id is the only fixed column; Name and Notes are variable columns 0 and 1, which matches the
    // variable count of 2 written at offset 43.
    const Col cols[] = {
        {kLong, 0, 0x03, 4, "Id"}, {kText, 0, 0x02, 100, "Name"}, {kMemo, 1, 0x02, 0, "Notes"}};
    for (int i = 0; i < 3; ++i) {
        QByteArray d(25, '\0');
        d[0] = char(cols[i].type);
        put_u32(d, 1, 1625);
        put_u16(d, 5, std::uint16_t(i));
        put_u16(d, 7, cols[i].var_index);
        d[15] = char(cols[i].flags);
        put_u16(d, 23, cols[i].length);
        t += d;
    }
    for (const Col& c : cols) {
        const QString name = QString::fromLatin1(c.name);
        QByteArray n(2, '\0');
        // The prefix counts bytes, not characters, so "Notes" stores 10.
        put_u16(n, 0, std::uint16_t(name.size() * 2));
        n += QByteArray(reinterpret_cast<const char*>(name.utf16()), name.size() * 2);
        t += n;
    }
    t += QByteArray("\xFF\xFF", 2);
    // The total length is written last because the descriptors and names grow t past its first 63
    // bytes.
    put_u32(t, 8, std::uint32_t(t.size()));
    return t;
}

QByteArray utf16(const QString& s) {
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

// inline_memo: sets the top bit of the 12-byte memo header, puts the length below it, and appends
// the data directly, so the value sits inside the row itself.
QByteArray inline_memo(const QByteArray& data) {
    QByteArray r(12, '\0');
    put_u32(r, 0, 0x80000000u | std::uint32_t(data.size()));
    return r + data;
}
// memo_ref: builds a 12-byte memo header that points elsewhere: the first u32 holds kind flags
// plus length, the second the (page << 8) | row of an LVAL row. In these tests 0x40000000 marks a
// value held in one LVAL row, no flag marks a chain whose rows begin with a 4-byte pointer to the
// next, and both top bits make an unknown kind.
QByteArray memo_ref(std::uint32_t kind_and_length, std::uint32_t page, std::uint8_t row) {
    QByteArray r(12, '\0');
    put_u32(r, 0, kind_and_length);
    put_u32(r, 4, (page << 8) | row);
    return r;
}

// A Jet 4 row: count 3, the Long, the two variable values, eod, offsets, n, mask.
QByteArray make_row(std::int32_t id, const QByteArray& name, const QByteArray& notes,
                    std::uint8_t mask = 0x07) {
    // Traced for make_row(1, utf16("x"), inline_memo("m")): Id fills bytes 2..5, Name starts at 6
    // (2 bytes), Notes at 8 (13 bytes), so eod is 21. The tail then holds 21, 8, 6, 2, and the
    // mask byte ends the row at 30 bytes. The tail lists the variable offsets with the last column
    // first.
    QByteArray r(2 + 4, '\0');
    put_u16(r, 0, 3);
    put_u32(r, 2, std::uint32_t(id));
    const std::uint16_t name_at = std::uint16_t(r.size());
    r += name;
    const std::uint16_t notes_at = std::uint16_t(r.size());
    r += notes;
    const std::uint16_t eod = std::uint16_t(r.size());
    QByteArray tail(8, '\0');
    put_u16(tail, 0, eod);
    put_u16(tail, 2, notes_at);
    put_u16(tail, 4, name_at);
    put_u16(tail, 6, 2);
    // Mask bit i set means column i is not NULL, so the default 0x07 keeps all three columns.
    return r + tail + QByteArray(1, char(mask));
}

// map_page: the first row is the owned-page map, with its type in byte 0 and a bitmap from byte 5
// that has only marked_page set. For kData 2 that sets byte 5 to 0x04. The second row, the
// free-page map, copies the bitmap with type 0, so only the owned map's type varies between cases.
QByteArray map_page(std::uint32_t marked_page, std::uint8_t owned_type = 0) {
    QByteArray map(69, '\0');
    map[0] = char(owned_type);
    map[5 + marked_page / 8] = char(1 << (marked_page % 8));
    QByteArray free_map = map;
    free_map[0] = 0;
    return make_data_page(0, {map, free_map});
}

QByteArray lval_page(const std::vector<QByteArray>& rows) {
    QByteArray p = make_data_page(0, rows);
    // Bytes 4..7 become the LVAL signature that memo pages are checked against.
    p.replace(4, 4, "LVAL");
    return p;
}

// Crafted: one field per crafted page, so each damage case swaps just one of them; file() lays
// them out as pages kTdef through kLval.
struct Crafted {
    QByteArray tdef = make_tdef();
    std::vector<QByteArray> rows;
    QByteArray data_page; // overrides rows when set
    QByteArray maps = map_page(kData);
    // The default LVAL row is 8 zero bytes: enough for a reference to row 0 to resolve, and
    // shorter than the 50 bytes one damage case asks for.
    std::vector<QByteArray> lval_rows = {QByteArray(8, '\0')};

    QByteArray file() const {
        // make_data_page(kTdef, ...) ties the data page to the table definition. An explicit
        // data_page is used as is, so a case can edit its header after building it.
        return make_jet4_file({tdef, data_page.isEmpty() ? make_data_page(kTdef, rows) : data_page,
                               maps, lval_page(lval_rows)});
    }
};

// Reads every row of the crafted table; returns the error, empty on success.
QString read_crafted(const QByteArray& bytes, std::vector<std::vector<vx::Value>>* out = nullptr) {
    PageFile file;
    if (!file.load(bytes, nullptr, nullptr)) return QStringLiteral("load failed");
    try {
        // Code page 1252 is used both for the definition's names and for the row text.
        const TableDef def = read_table_def(file, kTdef, 1252);
        const RowDecoder decoder(file, def, 1252);
        // The sink returns true so scan_rows goes on through every row, which means damage in any
        // row is reached.
        scan_rows(file, def, [&](ByteView row) {
            std::vector<vx::Value> values;
            decoder.decode(row, values);
            if (out) out->push_back(values);
            return true;
        });
    } catch (const FormatError& e) {
        return e.message();
    }
    return {};
}

// Opens and reads every table; true when it finished (with or without an error).
bool open_and_read_everything(const QByteArray& bytes, OpenError* error) {
    QString message;
    // "password" matches the protected sample, so that file also gets past the password check and
    // has its tables read.
    const auto db = Database::open_bytes(bytes, QStringLiteral("password"), error, &message);
    // A failed open still counts as a clean finish; the caller inspects *error.
    if (!db) return true;
    for (const CatalogEntry& e : db->catalog()) {
        if (!e.is_table()) continue;
        QString problem;
        db->table(e.name, &problem);
        db->read_rows(
            e.name, [](std::vector<vx::Value>&) { return true; }, &problem);
    }
    return true;
}

} // namespace

// Each slot with a _data partner runs once per row that partner adds.
class JetDamageTest : public QObject {
    Q_OBJECT
private slots:
    void crafted_table_reads();
    void crafted_damage_data();
    void crafted_damage();
    void cut_files_fail_cleanly_data();
    void cut_files_fail_cleanly();
    void scrambled_files_never_crash();
};

void JetDamageTest::crafted_table_reads() {
    // The crafted database itself is sound; the damage cases below change one thing each.
    Crafted c;
    // chunk2's zero pointer ends the chain, and chunk1's first 4 bytes point to LVAL row 1. A
    // chain reference to row 0 therefore reads "hello " and then "world", 12 + 10 = 22 bytes, the
    // length the third row gives.
    const QByteArray chunk2 = QByteArray(4, '\0') + utf16(u"world"_qs);
    QByteArray chunk1(4, '\0');
    put_u32(chunk1, 0, (kLval << 8) | 1);
    chunk1 += utf16(u"hello "_qs);
    // LVAL row 2 holds "single row": 10 UTF-16 units, or 20 bytes, matching the 0x40000000 | 20
    // single-row reference in the second data row.
    c.lval_rows = {chunk1, chunk2, utf16(u"single row"_qs)};
    // The second row's Name is FF FE followed by one byte, the compressed form, and it must read
    // back as "A".
    c.rows = {make_row(42, utf16(u"名字"_qs), inline_memo(utf16(u"inline"_qs))),
              make_row(-7, QByteArray::fromHex("fffe41"), memo_ref(0x40000000u | 20, kLval, 2)),
              make_row(0, {}, memo_ref(22, kLval, 0), 0x01)};
    std::vector<std::vector<vx::Value>> rows;
    QCOMPARE(read_crafted(c.file(), &rows), QString());
    QCOMPARE(rows.size(), std::size_t(3));
    QCOMPARE(rows[0], (std::vector<vx::Value>{vx::Value::int32(42), vx::Value::text(u"名字"_qs),
                                              vx::Value::text("inline")}));
    QCOMPARE(rows[1], (std::vector<vx::Value>{vx::Value::int32(-7), vx::Value::text("A"),
                                              vx::Value::text("single row")}));
    // Mask bits clear: NULL whatever the bytes say.
    QCOMPARE(rows[2],
             (std::vector<vx::Value>{vx::Value::int32(0), vx::Value::null(), vx::Value::null()}));
    // Second pass: row 1 chains through LVAL rows 0 and 1, row 2 has no Notes bytes at all, and
    // row 3 has a single-row reference of length 0 to page 0.
    c.rows = {make_row(1, {}, memo_ref(22, kLval, 0)), make_row(2, {}, {}),
              make_row(3, {}, memo_ref(0x40000000u, 0, 0))};
    // rows = {} clears the first pass's rows before the vector is reused.
    QCOMPARE(read_crafted(c.file(), &(rows = {})), QString());
    QCOMPARE(rows[0][2], vx::Value::text("hello world"));
    // An empty memo: no reference at all, or one of length 0 that points nowhere.
    QCOMPARE(rows[1][2], vx::Value::text(QString()));
    QCOMPARE(rows[2][2], vx::Value::text(QString()));
}

void JetDamageTest::crafted_damage_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error"); // a word the message must hold

    // with_rows: builds the crafted file with only the data rows and LVAL rows replaced, leaving
    // the other pages sound.
    auto with_rows = [](std::vector<QByteArray> rows,
                        std::vector<QByteArray> lval = {QByteArray(8, '\0')}) {
        Crafted c;
        c.rows = std::move(rows);
        c.lval_rows = std::move(lval);
        return c.file();
    };
    const QByteArray good = make_row(1, utf16(u"x"_qs), inline_memo("m"));

    // Each patch below edits a copy of the 30-byte good row, counted from its end: size-9 is eod,
    // size-5 the Name offset, size-3 the variable column count.
    QByteArray short_mask = good;
    put_u16(short_mask, 0, 400); // 400 columns need a 50-byte mask
    QTest::newRow("null mask longer than the row") << with_rows({short_mask}) << "null mask";

    QByteArray many_vars = good;
    put_u16(many_vars, many_vars.size() - 3, 3000);
    QTest::newRow("more variable columns than fit") << with_rows({many_vars}) << "variable columns";

    QByteArray past_end = good;
    put_u16(past_end, past_end.size() - 9, 4000); // end of variable data
    QTest::newRow("variable value past the row") << with_rows({past_end}) << "outside its row";

    QByteArray backwards = good;
    put_u16(backwards, backwards.size() - 5, 30); // Name starts after Notes ends
    QTest::newRow("variable offsets backwards") << with_rows({backwards}) << "outside its row";

    // With the inline flag set, a length of 5000 runs far past the 12-byte header and the row that
    // holds it.
    QTest::newRow("inline memo longer than its row")
        << with_rows({make_row(1, {}, memo_ref(0x80000000u | 5000, 0, 0))}) << "outside";
    QTest::newRow("memo row on a page past the end")
        << with_rows({make_row(1, {}, memo_ref(0x40000000u | 4, 900, 0))}) << "past the end";
    QTest::newRow("memo row that does not exist")
        << with_rows({make_row(1, {}, memo_ref(0x40000000u | 4, kLval, 9))}) << "does not exist";
    // LVAL row 0 is the default 8 zero bytes, shorter than the 50 bytes asked for.
    QTest::newRow("memo longer than its one row")
        << with_rows({make_row(1, {}, memo_ref(0x40000000u | 50, kLval, 0))}) << "outside";
    // Page kTdef holds a definition, not a data page, so the memo's page type check rejects it.
    QTest::newRow("memo on a page that is not a data page")
        << with_rows({make_row(1, {}, memo_ref(0x40000000u | 4, kTdef, 0))}) << "page type";
    QTest::newRow("memo of unknown kind")
        << with_rows({make_row(1, {}, memo_ref(0xC0000004u, kLval, 0))}) << "unknown kind";

    // Row 0 links to itself, and the length of 1000000 keeps the chain asking for more, so only
    // cycle detection can stop the read.
    QByteArray loop(4, '\0');
    put_u32(loop, 0, (kLval << 8) | 0); // points back at itself
    loop += "abc";
    QTest::newRow("memo chain in a circle")
        << with_rows({make_row(1, {}, memo_ref(1000000, kLval, 0))}, {loop}) << "circle";
    // A zero next pointer followed by 3 data bytes ends the chain well short of the 100 bytes the
    // reference asks for.
    QByteArray last(4, '\0');
    last += "abc";
    QTest::newRow("memo chain ends early")
        << with_rows({make_row(1, {}, memo_ref(100, kLval, 0))}, {last}) << "ends before";

    {
        Crafted c;
        c.tdef = make_tdef(kTdef);
        QTest::newRow("definition chain in a circle") << c.file() << "cycle";
    }
    {
        Crafted c;
        c.tdef = make_tdef(0, 0x01);
        QTest::newRow("definition on a data page") << c.file() << "page type";
    }
    {
        Crafted c;
        c.tdef = make_tdef();
        put_u16(c.tdef, 45, 200); // 200 descriptors do not fit on the page
        QTest::newRow("more columns than the definition holds") << c.file() << "outside";
    }
    {
        // The three edits below pile up on the same data_page: offset 14 is the first row's slot
        // and 12 the row count. Each newRow captures c.file() at that moment, so the last case
        // also carries the 0x1FFF slot and must still report the row count.
        Crafted c;
        c.rows = {good};
        c.data_page = make_data_page(kTdef, c.rows);
        put_u16(c.data_page, 14, 0x0004); // row starts inside the page header
        QTest::newRow("row inside the page header") << c.file() << "outside the page";
        put_u16(c.data_page, 14, 0x1FFF);
        QTest::newRow("row past the page end") << c.file() << "outside the page";
        put_u16(c.data_page, 12, 3000);
        QTest::newRow("more rows than fit a page") << c.file() << "more than fit";
    }
    {
        // Each stub is a 4-byte pointer to (kData, row 1). Setting 0x4000 on both slots marks both
        // rows as moved, so row 0 leads to row 1, which is itself moved.
        Crafted c;
        QByteArray stub(4, '\0');
        put_u32(stub, 0, (kData << 8) | 1);
        c.data_page = make_data_page(kTdef, {stub, stub});
        put_u16(c.data_page, 14, get_u16(c.data_page, 14) | 0x4000);
        put_u16(c.data_page, 16, get_u16(c.data_page, 16) | 0x4000);
        QTest::newRow("moved row points to a moved row") << c.file() << "overflow";
    }
    {
        Crafted c;
        c.rows = {good};
        // Map type 7 is not one of the known usage-map types.
        c.maps = map_page(kData, 7);
        QTest::newRow("usage map of unknown type") << c.file() << "usage map";
        c.maps = map_page(kData, 1); // reference map whose "pages" are bitmap bytes
        QTest::newRow("reference map naming other pages") << c.file() << "page";
    }
}

void JetDamageTest::crafted_damage() {
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    // A successful read returns an empty string, which contains none of the non-empty expected
    // words, so damage that goes unreported fails its row.
    const QString got = read_crafted(file);
    QVERIFY2(got.contains(error),
             qPrintable(QStringLiteral("expected \"%1\", got \"%2\"").arg(error, got)));
}

void JetDamageTest::cut_files_fail_cleanly_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("Jet 3 with memos") << "test2V1997.mdb";
    QTest::newRow("Jet 4 with memos") << "test2V2000.mdb";
    QTest::newRow("Jet 4 with password") << "V2003_with-password.mdb";
}

void JetDamageTest::cut_files_fail_cleanly() {
    VX_REQUIRE_FIXTURES("mdb");
    QFETCH(QString, file);
    const QByteArray whole = read_fixture(file);
    // Byte 0x14 is read as the format code: 0 picks 2048-byte Jet 3 pages, and any other value
    // picks 4096.
    const int page = whole.at(0x14) == 0 ? 2048 : 4096;
    // Every cut at a page boundary and one inside each page.
    for (qsizetype size = 0; size < whole.size(); size += page / 2) {
        OpenError error = OpenError::None;
        QVERIFY(open_and_read_everything(whole.left(size), &error));
        // None is allowed, but any other error must be Damaged or NotAccessFile.
        if (error != OpenError::None)
            QVERIFY2(
                error == OpenError::Damaged || error == OpenError::NotAccessFile,
                qPrintable(QStringLiteral("cut at %1: %2").arg(size).arg(open_error_name(error))));
    }
}

void JetDamageTest::scrambled_files_never_crash() {
    VX_REQUIRE_FIXTURES("mdb");
    // Fixed seeds keep failures repeatable.
    std::mt19937 random(20261213);
    for (const char* name : {"delColTestV2000.mdb", "testV1997.mdb", "test2V2000.mdb"}) {
        const QByteArray whole = read_fixture(QString::fromLatin1(name));
        for (int round = 0; round < 150; ++round) {
            QByteArray bytes = whole;
            // Each round makes between 1 and 16 single-byte changes, and each file gets 150
            // rounds.
            const int changes = 1 + int(random() % 16);
            for (int i = 0; i < changes; ++i) {
                // Mostly the pages that matter (header, catalog, first pages), sometimes anywhere.
                const qsizetype limit =
                    (random() % 4) ? std::min<qsizetype>(bytes.size(), 16 * 4096) : bytes.size();
                bytes[qsizetype(random() % std::uint32_t(limit))] = char(random() & 0xFF);
            }
            OpenError error = OpenError::None;
            // The only verdict is that the call returns; the error itself is not checked, because
            // scrambled bytes may still open.
            QVERIFY(open_and_read_everything(bytes, &error));
        }
    }
}

QTEST_GUILESS_MAIN(JetDamageTest)
#include "test_jet_damage.moc"
