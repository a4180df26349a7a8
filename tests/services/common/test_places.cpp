// Where the program keeps its database, and the file kinds its imports offer.

#include "services/common/app_dir.h"
#include "services/common/file_filters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace vx;

class TestPlaces : public QObject {
    Q_OBJECT
private slots:
    void data_directory_data();
    void data_directory();
    void file_dialogs_start_where_files_are_kept();
    void filters();
};

// temp.mdb stays beside the program where it may write there; an installed program
// (under /usr, read-only even for an administrator) or a folder it may not write sends
// it to the user's data folder.
void TestPlaces::data_directory_data() {
    QTest::addColumn<QString>("program_dir");
    QTest::addColumn<bool>("beside_the_program");
    QTest::newRow("a folder of the user's") << "own" << true;
    QTest::newRow("installed under /usr") << "/usr/bin" << false;
    QTest::newRow("a link to /usr") << "link-to-usr" << false;
    QTest::newRow("a folder that is gone") << "gone" << false;
    QTest::newRow("a read-only folder") << "read-only" << false;
}

void TestPlaces::data_directory() {
    QFETCH(QString, program_dir);
    QFETCH(bool, beside_the_program);
    QTemporaryDir home;
    const QString user_data = home.filePath(QStringLiteral("share/vornix"));
    QString dir = program_dir;
    if (program_dir == QLatin1String("own")) {
        dir = home.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(dir));
    } else if (program_dir == QLatin1String("link-to-usr")) {
        dir = home.filePath(QStringLiteral("bin"));
        QVERIFY(QFile::link(QStringLiteral("/usr/bin"), dir));
    } else if (program_dir == QLatin1String("gone")) {
        dir = home.filePath(QStringLiteral("gone"));
    } else if (program_dir == QLatin1String("read-only")) {
        if (geteuid() == 0) QSKIP("an administrator writes in every folder");
        dir = home.filePath(QStringLiteral("ro"));
        QVERIFY(QDir().mkpath(dir));
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
    }
    QCOMPARE(choose_data_directory(dir, user_data), beside_the_program ? dir : user_data);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestPlaces::file_dialogs_start_where_files_are_kept() {
    // A program that keeps temp.mdb beside itself opens its dialogs there; an installed
    // one (temp.mdb in the data folder) in the documents folder.
    QCOMPARE(choose_open_directory("/opt/vornix", "/opt/vornix", "/home/u/Documents"),
             QString("/opt/vornix"));
    QCOMPARE(choose_open_directory("/usr/bin", "/home/u/.local/share/vornix", "/home/u/Documents"),
             QString("/home/u/Documents"));
    QCOMPARE(choose_open_directory("/usr/bin", "/home/u/.local/share/vornix", ""),
             QString("/usr/bin"));
}

void TestPlaces::filters() {
    // Every kind the import reads first, then each on its own; every label names its
    // patterns once.
    QCOMPARE(
        excel_import_filter(),
        QStringLiteral("表格文件(*.xls;*.xlsx;*.ods;*.csv;*.tsv)|*.xls;*.xlsx;*.ods;*.csv;*.tsv|"
                       "Excel文件(*.xls)|*.xls|Excel文件(*.xlsx)|*.xlsx|"
                       "OpenDocument表格(*.ods)|*.ods|文本文件(*.csv;*.tsv)|*.csv;*.tsv"));
    QCOMPARE(access_import_filter(),
             QStringLiteral("Access数据库(*.mdb;*.accdb)|*.mdb;*.accdb|Access文件(*.mdb)|*.mdb|"
                            "Access文件(*.accdb)|*.accdb"));
}

QTEST_GUILESS_MAIN(TestPlaces)
#include "test_places.moc"
