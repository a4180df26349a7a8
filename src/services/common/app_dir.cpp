/*
 * Decides where the program keeps its files and where its dialogs start. Files go in the
 * executable's folder when that folder can be written and is not under /usr. Otherwise they go in
 * the user's application data folder, which data_directory creates when it is chosen.
 */
#include "app_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace vx {

QString program_directory() {
    QString dir = QCoreApplication::applicationDirPath();
    if (dir.isEmpty()) dir = QDir::currentPath();
    // Trailing slashes are stripped, but a lone "/" is kept so the root stays a path.
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

QString choose_data_directory(const QString& program_dir, const QString& user_data_dir) {
    // This is empty when the folder does not exist, and an empty path never counts as a system
    // folder.
    const QString canonical = QFileInfo(program_dir).canonicalFilePath();
    const bool system_folder =
        canonical == QLatin1String("/usr") || canonical.startsWith(QLatin1String("/usr/"));
    const QFileInfo info(program_dir);
    if (!system_folder && info.isDir() && info.isWritable()) return program_dir;
    return user_data_dir;
}

QString choose_open_directory(const QString& program_dir, const QString& data_dir,
                              const QString& documents_dir) {
    return data_dir == program_dir || documents_dir.isEmpty() ? program_dir : documents_dir;
}

QString data_directory() {
    const QString beside = program_directory();
    const QString user = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString chosen = choose_data_directory(beside, user);
    if (chosen != beside) QDir().mkpath(chosen);
    return chosen;
}

} // namespace vx
