/*
 * Opens written workbooks in the desktop's spreadsheet application. `available` asks xdg-mime for
 * the default application of the .xlsx MIME type, and `open` hands the file to Qt's desktop
 * services or to xdg-open; `desktop_spreadsheet_opener` returns a new opener each call.
 */
#include "spreadsheet_opener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace vx {

namespace {

const char* const kXlsxMime = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

class DesktopOpener : public SpreadsheetOpener {
public:
    // Needs xdg-mime and xdg-open on the path, and a query that exits with 0 and prints a
    // non-empty name. A query still running after 5 seconds is killed and counts as unavailable.
    bool available() override {
        const QString xdg_mime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
        if (xdg_mime.isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
            return false;
        QProcess query;
        query.start(xdg_mime, {QStringLiteral("query"), QStringLiteral("default"),
                               QString::fromLatin1(kXlsxMime)});
        if (!query.waitForFinished(5000)) {
            query.kill();
            query.waitForFinished(1000);
            return false;
        }
        return query.exitCode() == 0 && !query.readAllStandardOutput().trimmed().isEmpty();
    }

    bool open(const QString& path, QString* error) override {
        if (QDesktopServices::openUrl(QUrl::fromLocalFile(path))) return true;
        // Platforms without desktop services (offscreen, minimal) still have xdg-open.
        if (QProcess::startDetached(QStringLiteral("xdg-open"), {path})) return true;
        if (error) *error = QStringLiteral("无法启动电子表格程序打开 %1").arg(path);
        return false;
    }
};

} // namespace

std::shared_ptr<SpreadsheetOpener> desktop_spreadsheet_opener() {
    return std::make_shared<DesktopOpener>();
}

} // namespace vx
