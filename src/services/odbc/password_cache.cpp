#include "password_cache.h"

#include <QFileInfo>
#include <QHash>

namespace vx::odbc {

namespace {

QHash<QString, QString>& cache() {
    static QHash<QString, QString> passwords;
    return passwords;
}

// The same file reached by another spelling of its path shares its entry.
QString key(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

} // namespace

bool remembered_password(const QString& path, QString* password) {
    const auto it = cache().constFind(key(path));
    if (it == cache().constEnd()) return false;
    *password = *it;
    return true;
}

void remember_password(const QString& path, const QString& password) {
    cache().insert(key(path), password);
}

void forget_passwords() {
    cache().clear();
}

} // namespace vx::odbc
