#include "services/jet/write/empty_database.h"
#include "services/jet/write/jet_writer.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vx::jet {

const QByteArray& temp_mdb_image() {
    static const QByteArray image = write::build_empty_database();
    return image;
}

bool ensure_temp_mdb(const QString& directory) {
    const QString path = directory + QStringLiteral("/temp.mdb");
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return true;
    // Written under a temporary name and renamed, so a half-written temp.mdb never
    // appears; NewOnly-like behaviour comes from the existence check just above.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray& image = temp_mdb_image();
    if (file.write(image) != image.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace vx::jet
