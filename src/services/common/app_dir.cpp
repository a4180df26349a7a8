#include "app_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vx {

QString program_directory() {
    QString dir = QCoreApplication::applicationDirPath();
    if (dir.isEmpty()) dir = QDir::currentPath();
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/'))) dir.chop(1);
    return dir;
}

}  // namespace vx
