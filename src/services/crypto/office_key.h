#pragma once
// The key a password unlocks for a file described by an EncryptionInfo, and the
// decryption of the file's data with it.
//
// Every scheme encrypts its data in blocks (the segments of a package, the pages of a
// database), each named by a 32-bit block key that goes into its key or IV:
//   Standard      key = SHA-1 key stretched from the password, then hashed with the block
//                 key (and widened through the 0x36/0x5C pads); AES-ECB.
//   Agile         key = the data key the password unlocks; IV = hash(keyData salt, block
//                 key) cut or padded with 0x36 to the block size; AES-CBC.
//   RC4 CryptoAPI key = SHA-1(SHA-1(salt, password), block key), cut to the key length (a
//                 40-bit key padded with zeros to 16 bytes); RC4.

#include "services/crypto/encryption_info.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vx::crypto {

// The password that Excel encrypts workbooks with when they are only protected against
// writing: such files open without asking.
inline const QString kWriteProtectionPassword = QStringLiteral("VelvetSweatshop");

class OfficeKey {
public:
    // The key when `password` is the right one; nullopt when the verifier says otherwise.
    // Office uses at most the first 255 characters of a password.
    static std::optional<OfficeKey> unlock(const EncryptionInfo& info, const QString& password);

    // Decrypts one block in place. AES blocks must be a whole number of 16 bytes; false
    // when they are not.
    bool decrypt_block(std::uint32_t block_key, std::uint8_t* data, std::size_t length) const;

    const EncryptionInfo& info() const { return info_; }
    // Agile only: the HMAC key and the expected HMAC of the encrypted data; empty when the
    // file carries no integrity check.
    QByteArray integrity_key() const;
    QByteArray integrity_value() const;

private:
    explicit OfficeKey(EncryptionInfo info) : info_(std::move(info)) {}
    QByteArray standard_key(std::uint32_t block_key) const;
    QByteArray agile_iv(QByteArrayView block_key) const;
    QByteArray agile_decrypt_value(QByteArrayView block_key, const QByteArray& encrypted) const;

    EncryptionInfo info_;
    // Standard: the stretched password hash; RC4: the salted password hash; Agile: the
    // data key.
    QByteArray secret_;
};

} // namespace vx::crypto
