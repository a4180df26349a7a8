#pragma once
// The description of a password encryption that Office files carry: the EncryptionInfo
// stream of an encrypted .xlsx package, and the same structure in the header page of an
// encrypted Access 2007+ database.
//
// Layout (little-endian): u16 major, u16 minor version, then
//   x.2 (x = 2, 3, 4)  u32 flags, u32 header size, the header (u32 flags, u32 extra,
//       u32 algorithm, u32 hash algorithm, u32 key bits, u32 provider, 8 reserved bytes,
//       provider name in UTF-16), then the verifier (u32 salt size = 16, salt, 16-byte
//       encrypted verifier, u32 verifier hash size, the encrypted verifier hash: 32 bytes
//       for AES, 20 for RC4). Flags: 0x04 CryptoAPI, 0x10 external, 0x20 AES.
//   4.4  u32 0x40, then an XML descriptor: <keyData> (how the data is encrypted, with its
//       salt), <dataIntegrity> (the encrypted HMAC key and value) and <keyEncryptors>,
//       whose password encryptor holds the spin count, its own salt and the encrypted
//       verifier input, verifier hash and data key.
//   x.3  extensible encryption (a third-party provider), and 1.1 (the older RC4): not
//       read here.

#include "services/crypto/digest.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace vx::crypto {

// Excel lets a file ask for up to ten million rounds of key stretching; more is refused
// rather than spent.
inline constexpr int kMaxSpinCount = 10'000'000;

enum class Scheme {
    Standard,     // AES in ECB mode, SHA-1 keys stretched `spin_count` times
    Agile,        // AES in CBC mode, keys from the XML descriptor
    Rc4CryptoApi, // RC4, SHA-1 keys without stretching
};

struct AgileKeyParams {
    int key_bits = 0;
    int block_size = 0;
    HashAlgorithm hash = HashAlgorithm::Sha1;
    QByteArray salt;
};

struct EncryptionInfo {
    Scheme scheme = Scheme::Standard;
    int major = 0;
    int minor = 0;
    int key_bits = 0;   // of the key that encrypts the data
    int spin_count = 0; // rounds of key stretching (Standard, Agile)

    // Standard and RC4 CryptoAPI.
    QByteArray salt;
    QByteArray encrypted_verifier;
    int verifier_hash_size = 0;
    QByteArray encrypted_verifier_hash;

    // Agile.
    AgileKeyParams data_key;     // <keyData>
    AgileKeyParams password_key; // the password key encryptor
    QByteArray encrypted_verifier_input;
    QByteArray encrypted_verifier_value;
    QByteArray encrypted_key_value;
    QByteArray encrypted_hmac_key; // both empty when the file carries no integrity check
    QByteArray encrypted_hmac_value;
};

enum class InfoStatus {
    Ok,
    Unsupported, // well-formed, but a scheme or algorithm not read here
    Damaged,
};

// Parses `bytes`; on Unsupported and Damaged, `message` says what is wrong.
InfoStatus parse_encryption_info(QByteArrayView bytes, EncryptionInfo* info, QString* message);

// The 4.4 XML descriptor alone (the bytes after the reserved 0x40).
InfoStatus parse_agile_descriptor(QByteArrayView xml, EncryptionInfo* info, QString* message);

} // namespace vx::crypto
