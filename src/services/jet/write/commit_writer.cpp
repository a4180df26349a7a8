/*
 * Commits a database by writing all its bytes into a fresh temporary file beside it, then flushing
 * and fsyncing that file. The old file's permissions are copied and the temporary file is renamed
 * over the target. Writes are gathered into consecutive chunks, and a write at a non-adjacent
 * offset flushes the chunk first. Before each step an optional hook is asked whether to proceed;
 * any failure removes the temporary file.
 */
#include "services/jet/write/commit_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>
#include <unistd.h>

namespace vx::jet::write {

namespace {

constexpr int kTempSuffixLength = 6;

bool is_ascii_alnum(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

QString temp_name_for(const QString& path) {
    // The suffix is drawn from these 62 characters; subtracting one from sizeof leaves out the
    // terminating NUL.
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString name = path + QLatin1Char('.');
    for (int i = 0; i < kTempSuffixLength; ++i)
        name += QLatin1Char(kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))]);
    return name;
}

// The first bytes every Jet database starts with.
const QByteArray& jet_signature() {
    static const QByteArray s = QByteArray("\x00\x01\x00\x00", 4) + QByteArray("Standard Jet DB");
    return s;
}

} // namespace

// Matches exactly "<database>." plus six ASCII letters or digits: for db.mdb, "db.mdb.a1B2c3"
// matches, while "db.mdb.bak" and "db.mdb.a1B2c!" do not.
bool is_commit_temp_name(const QString& file_name, const QString& database_name) {
    if (file_name.size() != database_name.size() + 1 + kTempSuffixLength ||
        !file_name.startsWith(database_name + QLatin1Char('.')))
        return false;
    for (qsizetype i = database_name.size() + 1; i < file_name.size(); ++i)
        if (!is_ascii_alnum(file_name[i])) return false;
    return true;
}

void remove_commit_leftovers(const QString& path) {
    const QFileInfo target(path);
    const QDir dir = target.absoluteDir();
    const QStringList candidates = dir.entryList({target.fileName() + QStringLiteral(".*")},
                                                 QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : candidates) {
        if (!is_commit_temp_name(name, target.fileName())) continue;
        const QString full = dir.filePath(name);
        const QFileInfo info(full);
        if (info.isSymLink() || !info.isFile()) continue;
        QFile f(full);
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray head = f.read(jet_signature().size());
        f.close();
        // Empty: cut off before its first bytes; else it must begin as a database does.
        if (head.isEmpty() || jet_signature().startsWith(head)) QFile::remove(full);
    }
}

QString file_error_reason(const QFileDevice& file) {
    switch (file.error()) {
    case QFileDevice::NoError:
        return QStringLiteral("未知原因");
    case QFileDevice::ReadError:
        return QStringLiteral("读取出错");
    case QFileDevice::WriteError:
        return QStringLiteral("写入出错（磁盘可能已满）");
    case QFileDevice::FatalError:
        return QStringLiteral("发生了严重错误");
    case QFileDevice::ResourceError:
        return QStringLiteral("磁盘空间或系统资源不足");
    case QFileDevice::OpenError: {
        const QFileInfo info(file.fileName());
        if (info.exists() && !info.isReadable()) return QStringLiteral("没有读取权限");
        if (!QFileInfo(info.absolutePath()).isWritable())
            return QStringLiteral("文件夹 %1 不可写")
                .arg(QDir::toNativeSeparators(info.absolutePath()));
        return QStringLiteral("无法打开（可能没有权限，或文件正被占用）");
    }
    case QFileDevice::AbortError:
        return QStringLiteral("操作被中止");
    case QFileDevice::TimeOutError:
        return QStringLiteral("操作超时");
    case QFileDevice::RemoveError:
        return QStringLiteral("无法删除文件");
    case QFileDevice::RenameError:
        return QStringLiteral("无法用新文件替换原文件");
    case QFileDevice::PositionError:
        return QStringLiteral("无法在文件中定位");
    case QFileDevice::ResizeError:
        return QStringLiteral("无法改变文件大小");
    case QFileDevice::PermissionsError:
        return QStringLiteral("无法设置文件权限");
    case QFileDevice::CopyError:
        return QStringLiteral("无法复制文件");
    case QFileDevice::UnspecifiedError:
        break;
    }
    return QStringLiteral("未知错误");
}

AtomicFileWriter::~AtomicFileWriter() {
    abort();
}

bool AtomicFileWriter::fail(const QString& why, QString* error) {
    abort();
    *error = QStringLiteral("写入数据库文件 %1 失败：%2；文件保持原样").arg(shown_path_, why);
    return false;
}

void AtomicFileWriter::abort() {
    if (file_.isOpen()) file_.close();
    // finish clears the name after the rename, so a later abort, including the destructor's, no
    // longer deletes the committed file.
    if (!file_.fileName().isEmpty()) QFile::remove(file_.fileName());
    file_.setFileName(QString());
    pending_.clear();
}

bool AtomicFileWriter::begin(const QString& shown_path, QString* error) {
    abort();
    step_ = 0;
    shown_path_ = shown_path;
    // Through a link, the file it points to is replaced, and the link stays.
    const QFileInfo link(shown_path);
    // The temporary file is created beside the link's target, and the rename replaces the target
    // rather than the link.
    path_ = link.isSymLink() ? link.symLinkTarget() : shown_path;
    if (!allowed()) return fail(QStringLiteral("无法创建临时文件"), error);
    // A fresh name that nobody else holds; a clash only means another try.
    for (int attempt = 0; attempt < 100 && !file_.isOpen(); ++attempt) {
        file_.setFileName(temp_name_for(path_));
        // NewOnly refuses an existing file. If the open fails and the name exists, another random
        // name is tried, up to 100 times; any other open failure ends the commit at once with its
        // reason.
        if (!file_.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
            QFileInfo::exists(file_.fileName()))
            continue;
        if (!file_.isOpen()) {
            const QString why = file_error_reason(file_);
            file_.setFileName(QString());
            return fail(why, error);
        }
    }
    if (!file_.isOpen()) {
        file_.setFileName(QString());
        return fail(QStringLiteral("无法创建临时文件"), error);
    }
    pending_.reserve(chunk_);
    return true;
}

bool AtomicFileWriter::write_pending(QString* error) {
    if (pending_.isEmpty()) return true;
    if (!allowed()) return fail(QStringLiteral("写入中断"), error);
    if (!file_.seek(pending_at_) || file_.write(pending_) != pending_.size())
        return fail(file_error_reason(file_), error);
    pending_at_ += pending_.size();
    pending_.resize(0);
    return true;
}

bool AtomicFileWriter::write(qint64 offset, const char* data, qint64 length, QString* error) {
    if (!file_.isOpen()) return fail(QStringLiteral("写入中断"), error);
    // A write that does not continue the pending run flushes it and starts a new run at `offset`.
    // With 100 bytes pending at 0, a write at 100 appends, but one at 4096 flushes first.
    if (offset != pending_at_ + pending_.size()) {
        if (!write_pending(error)) return false;
        pending_at_ = offset;
    }
    while (length > 0) {
        // Each pass fills the buffer up to chunk_. With a 256 KiB chunk, a 600 KiB write becomes
        // two chunk writes and leaves 88 KiB pending for the next write or finish.
        const qint64 n = std::min<qint64>(length, chunk_ - pending_.size());
        pending_.append(data, n);
        data += n;
        length -= n;
        if (pending_.size() >= chunk_ && !write_pending(error)) return false;
    }
    return true;
}

bool AtomicFileWriter::finish(QString* error) {
    if (!file_.isOpen()) return fail(QStringLiteral("写入中断"), error);
    if (!write_pending(error)) return false;
    if (!allowed()) return fail(QStringLiteral("写入中断"), error);
    if (!file_.flush()) return fail(file_error_reason(file_), error);
    if (::fsync(file_.handle()) != 0) return fail(QStringLiteral("无法把数据写入磁盘"), error);
    // The new file takes the replaced file's permissions; a brand-new database keeps the temporary
    // file's own.
    if (QFileInfo::exists(path_)) file_.setPermissions(QFile::permissions(path_));
    file_.close();
    if (!allowed()) return fail(QStringLiteral("中断"), error);
    // file_ still holds the temporary name until the rename succeeds, so the fail path removes the
    // temporary file.
    if (std::rename(QFile::encodeName(file_.fileName()).constData(),
                    QFile::encodeName(path_).constData()) != 0)
        return fail(QStringLiteral("无法用新文件替换原文件"), error);
    file_.setFileName(QString());
    return true;
}

} // namespace vx::jet::write

namespace vx::jet {

bool CommitWriter::replace(const QString& path, const QByteArray& bytes, QString* error) {
    if (!begin(path, error)) return false;
    if (!write(0, bytes.constData(), bytes.size(), error)) return false;
    return finish(error);
}

} // namespace vx::jet
