// Late-bound calls on automation objects, and the built-in ADODB server walked the way the
// Access table discovery walks it.
#include "services/automation/automation_object.h"
#include "services/odbc/password_cache.h"
#include "support/fixtures.h"

#include <QTest>

#include <stdexcept>

using namespace vx;

namespace {

// Answers "Visible" as a property only, "Count" as a method only, and throws on "Boom".
class Probe : public Dispatch {
public:
    // Records each call as its name and kind number, in call order.
    QStringList calls;
    // Returns true only for the combinations it answers, false otherwise. Where it answers a
    // value, the comma operator writes *r before returning true.
    bool invoke(const QString& m, InvokeKind kind, const QVariantList& args, QVariant* r) override {
        calls << QStringLiteral("%1:%2").arg(m).arg(int(kind));
        if (m == QLatin1String("Boom")) throw std::runtime_error("boom");
        if (m == QLatin1String("Visible") && kind == InvokeKind::Get) return *r = true, true;
        if (m == QLatin1String("Visible") && kind == InvokeKind::Put) return args.size() == 1;
        if (m == QLatin1String("Sheet") && kind == InvokeKind::PutRef) return true;
        if (m == QLatin1String("Count") && kind == InvokeKind::Method) return *r = 3, true;
        return false;
    }
};

// The steps of the Access table discovery: open, Errors.Item(0), OpenSchema(20), walk.
bool list_tables(const QString& path, const QString& password, QStringList* tables) {
    // Returns true with no tables added when ADODB.Connection cannot be created. It returns false
    // only when the connection holds an error item after open; every other path ends true.
    AutomationObject conn;
    if (!conn.create(QStringLiteral("ADODB.Connection"))) return true;
    // The password goes in as typed, so an empty one leaves "Password=;" at the end.
    conn.set_property(QStringLiteral("connectionstring"),
                      QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path +
                          QStringLiteral(";Jet OLEDB:Database Password=") + password + u';');
    conn.call_method(QStringLiteral("open"));
    AutomationObject errors = conn.get_object(QStringLiteral("Errors"));
    // A failed open leaves an item 0 in Errors, as ado_failures shows, so its presence means the
    // file did not open.
    if (!errors.is_empty() && !errors.get_object(QStringLiteral("Item"), {0}).is_empty())
        return false;
    AutomationObject rs = conn.call_method_object(QStringLiteral("OpenSchema"), {20});
    // Each record whose TABLE_TYPE value is "TABLE" adds its TABLE_NAME. A failing MoveNext ends
    // the walk, so a record set whose eof never turns true cannot loop forever.
    while (!rs.get_bool(QStringLiteral("eof"))) {
        AutomationObject fields = rs.get_object(QStringLiteral("Fields"));
        if (fields.get_object(QStringLiteral("Item"), {QStringLiteral("TABLE_TYPE")})
                .get_text(QStringLiteral("Value")) == QLatin1String("TABLE"))
            *tables << fields.get_object(QStringLiteral("Item"), {QStringLiteral("TABLE_NAME")})
                           .get_text(QStringLiteral("Value"));
        if (!rs.call_method(QStringLiteral("MoveNext"))) break;
    }
    // The record set is closed before the connection it came from.
    rs.call_method(QStringLiteral("Close"));
    conn.call_method(QStringLiteral("Close"));
    return true;
}

} // namespace

class TestAutomationObject : public QObject {
    Q_OBJECT
private slots:
    // Registers a factory that hands out one shared probe. The test then checks create, the
    // fallbacks between call kinds and how an empty reference behaves.
    void binding_order_and_failures() {
        auto probe = std::make_shared<Probe>();
        AutomationObject::register_server(QStringLiteral("Test.Probe"), [probe] { return probe; });
        AutomationObject o;
        QVERIFY(o.is_empty());
        QVERIFY(!o.create(QStringLiteral("No.Such.Server")));
        QVERIFY(o.is_empty());
        QVERIFY(o.create(QStringLiteral("test.PROBE"))); // ProgIDs ignore case
        QVERIFY(!o.create(QStringLiteral("No.Such.Server")));
        QVERIFY(!o.is_empty()); // a failed create keeps the held object

        QCOMPARE(o.get_value(QStringLiteral("Count")).toInt(), 3); // get, else method
        QVERIFY(o.get_bool(QStringLiteral("Visible")));
        QVERIFY(o.set_property(QStringLiteral("Sheet"), 1)); // put, else put by reference
        QVERIFY(o.call_method(QStringLiteral("Visible")));   // method, else get
        QVERIFY(!o.call_method(QStringLiteral("Boom")));     // a throwing server fails quietly
        QVERIFY(o.get_object(QStringLiteral("Boom")).is_empty());
        QVERIFY(!o.set_property(QStringLiteral("Nothing"), 1));
        QVERIFY(!o.attach_running(QStringLiteral("Test.Probe"))); // no running object registered
        AutomationObject::unregister_server(QStringLiteral("Test.Probe"));

        o.release();
        QVERIFY(o.is_empty());
        // An empty reference does nothing: the shutdown's "Quit" and release included.
        QVERIFY(!o.call_method(QStringLiteral("Quit")));
        QVERIFY(!o.set_property(QStringLiteral("Visible"), true));
        QCOMPARE(o.get_text(QStringLiteral("Name")), QString());
        o.release();
    }

    // Expects exactly the four user tables of the fixture, in this order.
    void ado_lists_user_tables() {
        VX_REQUIRE_FIXTURES("mdb");
        QStringList tables;
        QVERIFY(list_tables(test::fixture_path("mdb/testV2000.mdb"), QString(), &tables));
        QCOMPARE(tables, QStringList({"Table1", "Table2", "Table3", "Table4"}));
    }

    // The cache is cleared first, so an earlier success in this run cannot let the empty-password
    // attempt open the file. It is cleared again at the end. An empty or wrong password fails; the
    // right one succeeds.
    void ado_password_retry() {
        VX_REQUIRE_FIXTURES("mdb");
        odbc::forget_passwords();
        const QString path = test::fixture_path("mdb/V2000_with-password.mdb");
        QStringList tables;
        QVERIFY(!list_tables(path, QString(), &tables));
        QVERIFY(!list_tables(path, QStringLiteral("wrong"), &tables));
        QVERIFY(list_tables(path, QStringLiteral("password"), &tables));
        QCOMPARE(tables, QStringList({"Table1"}));
        // Once opened in this run, the file opens again without the password typed.
        tables.clear();
        QVERIFY(list_tables(path, QString(), &tables));
        QCOMPARE(tables, QStringList({"Table1"}));
        odbc::forget_passwords();
    }

    // Three connection strings that cannot open: a missing file, an unknown provider and a file
    // that is not an Access database.
    void ado_failures_data() {
        QTest::addColumn<QString>("connect");
        QTest::newRow("missing file") << "Provider=Microsoft.Jet.OLEDB.4.0;Data "
                                         "Source=/nonexistent.mdb;Jet OLEDB:Database Password=;";
        QTest::newRow("unknown provider") << "Provider=SQLOLEDB;Data Source=x;";
        QTest::newRow("not an access file")
            << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" VX_SOURCE_DIR "/CMakeLists.txt;";
    }
    // Each failed Open still leaves a described error at Errors.Item(0). OpenSchema on the
    // unopened connection then gives an empty object.
    void ado_failures() {
        QFETCH(QString, connect);
        AutomationObject conn;
        QVERIFY(conn.create(QStringLiteral("ADODB.Connection")));
        QVERIFY(conn.set_property(QStringLiteral("ConnectionString"), connect));
        QVERIFY(!conn.call_method(QStringLiteral("Open")));
        AutomationObject error =
            conn.get_object(QStringLiteral("Errors")).get_object(QStringLiteral("Item"), {0});
        QVERIFY(!error.is_empty());
        QVERIFY(!error.get_text(QStringLiteral("Description")).isEmpty());
        QVERIFY(conn.call_method_object(QStringLiteral("OpenSchema"), {20}).is_empty());
    }

    // Opens the connection with an ODBC string. The connection's dispatch, wrapped in a QVariant,
    // is passed as the record set's connection argument.
    void ado_recordset_gives_field_names() {
        VX_REQUIRE_FIXTURES("mdb");
        AutomationObject conn, rs;
        QVERIFY(conn.create(QStringLiteral("ADODB.Connection")));
        QVERIFY(rs.create(QStringLiteral("ADODB.Recordset")));
        QVERIFY(conn.call_method(
            QStringLiteral("Open"),
            {QStringLiteral("ODBC;DBQ=") + test::fixture_path("mdb/testV2000.mdb") +
             QStringLiteral(";Driver={Microsoft Access Driver (*.mdb)}; MaxBufferSize=10240")}));
        QVERIFY(rs.call_method(QStringLiteral("Open"), {QStringLiteral("SELECT * FROM Table1"),
                                                        QVariant::fromValue(conn.dispatch())}));
        AutomationObject fields = rs.get_object(QStringLiteral("Fields"));
        QCOMPARE(fields.get_value(QStringLiteral("Count")).toInt(), 9);
        QStringList names;
        // Table1's nine fields are named A to I. Looking up Item by "a" still finds field A's
        // value, so the field lookup ignores case.
        for (int i = 0; i < 9; ++i)
            names
                << fields.get_object(QStringLiteral("Item"), {i}).get_text(QStringLiteral("Name"));
        QCOMPARE(names.join(QString()), QStringLiteral("ABCDEFGHI"));
        QCOMPARE(fields.get_object(QStringLiteral("Item"), {QStringLiteral("a")})
                     .get_text(QStringLiteral("Value")),
                 QStringLiteral("abcdefg"));
        QVERIFY(rs.call_method(QStringLiteral("Close")));
        QVERIFY(conn.call_method(QStringLiteral("Close")));
        // A second Close on an already closed connection fails.
        QVERIFY(!conn.call_method(QStringLiteral("Close"))); // already closed
    }
};

QTEST_GUILESS_MAIN(TestAutomationObject)
#include "test_automation_object.moc"
