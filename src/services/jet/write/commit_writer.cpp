#include "services/jet/write/commit_writer.h"

#include <QSaveFile>

namespace vx::jet::write {

bool AtomicFileWriter::replace(const QString& path, const QByteArray& bytes, QString* error) {
    int step = 0;
    auto allowed = [&] { return !hook_ || hook_(step++); };
    QSaveFile file(path);
    auto fail = [&](const QString& why) {
        file.cancelWriting();
        *error = QStringLiteral("写入数据库文件 %1 失败：%2；文件保持原样").arg(path, why);
        return false;
    };
    if (!allowed() || !file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    for (qsizetype at = 0; at < bytes.size(); at += chunk_) {
        const qsizetype n = std::min(chunk_, bytes.size() - at);
        if (!allowed() || file.write(bytes.constData() + at, n) != n)
            return fail(file.errorString());
    }
    if (!allowed() || !file.flush())
        return fail(file.errorString());
    if (!allowed())
        return fail(QStringLiteral("中断"));
    if (!file.commit()) {
        *error = QStringLiteral("写入数据库文件 %1 失败：%2；文件保持原样").arg(path, file.errorString());
        return false;
    }
    return true;
}

}  // namespace vx::jet::write
