#include "services/jet/write/commit_writer.h"
#include "services/jet/write/empty_database.h"
#include "services/jet/write/jet_writer.h"

#include <QFile>
#include <QFileInfo>

namespace vx::jet {

const QByteArray& temp_mdb_image() {
    static const QByteArray image = write::build_empty_database();
    return image;
}

bool ensure_temp_mdb(const QString& directory) {
    const QString path = directory + QStringLiteral("/temp.mdb");
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) return true;
    // Written under a temporary name and renamed, as every commit is, so a half-written
    // temp.mdb never appears; NewOnly-like behaviour comes from the existence check above.
    QString ignored;
    return write::AtomicFileWriter().replace(path, temp_mdb_image(), &ignored);
}

} // namespace vx::jet
