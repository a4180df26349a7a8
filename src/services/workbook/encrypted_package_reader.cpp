/*
 * Runs its checks in a fixed order, so each failure gets its own error: the container and its
 * streams, then the encryption description, then the key. Only after a key is found is the
 * EncryptedPackage stream read and decrypted, and read_xlsx's result is returned as it stands.
 */
#include "encrypted_package_reader.h"

#include "compound_file.h"
#include "ods_reader.h"
#include "xlsx_reader.h"

#include "services/crypto/encrypted_package.h"
#include "services/crypto/encryption_info.h"
#include "services/crypto/office_key.h"

namespace vx::wb {

std::optional<ReadResult> read_encrypted_package(const QByteArray& file, Workbook* book,
                                                 const ReadScope& scope) {
    CompoundFile cf;
    QString message;
    // The container's parse message is dropped here, and nullopt means only that this reader does
    // not apply.
    if (!cf.parse(file, &message) || !cf.has_stream(QStringLiteral("EncryptedPackage")))
        return std::nullopt;
    // Rights management encrypts the same package with keys held by a server.
    if (!cf.has_stream(QStringLiteral("EncryptionInfo")))
        return ReadResult{OpenError::Protected,
                          QStringLiteral("the workbook is protected by rights management")};
    const auto info_bytes = cf.read_stream(QStringLiteral("EncryptionInfo"), &message);
    if (!info_bytes)
        return ReadResult{OpenError::Damaged,
                          QStringLiteral("damaged encrypted workbook: %1").arg(message)};

    crypto::EncryptionInfo info;
    // Ok breaks out of the switch, while Unsupported and Damaged return with the parser's message.
    switch (crypto::parse_encryption_info(*info_bytes, &info, &message)) {
    case crypto::InfoStatus::Ok:
        break;
    case crypto::InfoStatus::Unsupported:
        return ReadResult{OpenError::Protected,
                          QStringLiteral("the workbook is encrypted in a way that cannot be read "
                                         "here: %1")
                              .arg(message)};
    case crypto::InfoStatus::Damaged:
        return ReadResult{OpenError::Damaged,
                          QStringLiteral("damaged encrypted workbook: %1").arg(message)};
    }
    // An RC4 CryptoAPI description parses, but it is refused before any key is tried.
    if (info.scheme == crypto::Scheme::Rc4CryptoApi)
        return ReadResult{OpenError::Protected,
                          QStringLiteral("a workbook package encrypted with RC4 cannot be read")};

    std::optional<crypto::OfficeKey> key =
        crypto::OfficeKey::unlock(info, crypto::kWriteProtectionPassword);
    // The scope's password is tried only when it differs from the one just tried, so passing the
    // write-protection password does not run the key derivation twice.
    if (!key && !scope.password.isEmpty() && scope.password != crypto::kWriteProtectionPassword)
        key = crypto::OfficeKey::unlock(info, scope.password);
    // With no key, an empty scope password means none was given yet, so the caller can ask for
    // one; a password that was given but unlocked nothing is reported as wrong.
    if (!key) {
        return scope.password.isEmpty()
                   ? ReadResult{OpenError::PasswordNeeded,
                                QStringLiteral("the workbook is encrypted with a password")}
                   : ReadResult{OpenError::WrongPassword,
                                QStringLiteral("wrong password for the workbook")};
    }

    const auto stream = cf.read_stream(QStringLiteral("EncryptedPackage"), &message);
    if (!stream)
        return ReadResult{OpenError::Damaged,
                          QStringLiteral("damaged encrypted workbook: %1").arg(message)};
    QByteArray package;
    if (!crypto::decrypt_package(*key, *stream, &package, &message))
        return ReadResult{OpenError::Damaged,
                          QStringLiteral("damaged encrypted workbook: %1").arg(message)};
    // The decrypted bytes must be a zip archive, and an OpenDocument zip is refused, so only
    // .xlsx-style packages reach read_xlsx.
    if (!package.startsWith("PK\x03\x04") || looks_like_ods(package))
        return ReadResult{OpenError::NotWorkbook,
                          QStringLiteral("the encrypted file holds no Excel workbook")};
    return read_xlsx(package, book, scope);
}

} // namespace vx::wb
