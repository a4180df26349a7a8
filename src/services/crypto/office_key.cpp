/*
 * Derives, from a password and a parsed EncryptionInfo, the key an Office file's data is decrypted
 * with, and decrypts with it. unlock checks the password against the file's verifier. When it
 * matches, secret_ keeps what later decryption needs: the stretched SHA-1 hash for Standard, the
 * salted unstretched hash for RC4, or the decrypted data key itself for Agile. decrypt_block
 * derives each block's key or IV from secret_ and the block key, and integrity_key and
 * integrity_value decrypt the agile HMAC fields with the same data key.
 */
#include "services/crypto/office_key.h"

#include "services/crypto/aes.h"
#include "services/crypto/digest.h"
#include "services/crypto/rc4.h"

namespace vx::crypto {

namespace {

// The fixed block keys of agile encryption: which of the password's keys is meant, and
// which IV the integrity key and value are decrypted with.
constexpr char kVerifierInputBlock[8] = {char(0xFE), char(0xA7), char(0xD2), char(0x76),
                                         char(0x3B), char(0x4B), char(0x9E), char(0x79)};
constexpr char kVerifierValueBlock[8] = {char(0xD7), char(0xAA), char(0x0F), char(0x6D),
                                         char(0x30), char(0x61), char(0x34), char(0x4E)};
constexpr char kDataKeyBlock[8] = {char(0x14), char(0x6E), char(0x0B), char(0xE7),
                                   char(0xAB), char(0xAC), char(0xD0), char(0xD6)};
constexpr char kIntegrityKeyBlock[8] = {char(0x5F), char(0xB2), char(0xAD), char(0x01),
                                        char(0x0C), char(0xB9), char(0xE1), char(0xF6)};
constexpr char kIntegrityValueBlock[8] = {char(0xA0), char(0x67), char(0x7F), char(0x02),
                                          char(0xB2), char(0x2C), char(0x84), char(0x33)};

// Longer passwords are cut to 255 UTF-16 code units before hashing.
constexpr int kMaxPasswordLength = 255;

QByteArray utf16_bytes(const QString& password) {
    QByteArray out;
    const QString p = password.left(kMaxPasswordLength);
    out.reserve(p.size() * 2);
    for (QChar c : p) {
        // Each code unit becomes two bytes, low byte first.
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

// Block keys are hashed as 4 little-endian bytes.
QByteArray le32(std::uint32_t v) {
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    return QByteArray(b, 4);
}

// Decrypts the buffer of `data` in place.
bool aes_decrypt_copy(QByteArrayView key, QByteArrayView iv, QByteArray* data) {
    return aes_decrypt(key, iv, reinterpret_cast<std::uint8_t*>(data->data()),
                       std::size_t(data->size()));
}

// A verifier checks out when the hash of the decrypted verifier matches the decrypted
// hash over the length the file states.
bool verifier_matches(HashAlgorithm algorithm, QByteArrayView verifier, QByteArrayView hash_value,
                      int length) {
    const QByteArray computed = hash(algorithm, {verifier});
    // Only the first `length` bytes are compared; a length beyond either hash fails instead of
    // reading past it.
    return length <= computed.size() && length <= hash_value.size() &&
           QByteArrayView(computed).first(length) == hash_value.first(length);
}

QByteArray rc4_key(const QByteArray& base, std::uint32_t block_key, int key_bits) {
    // SHA-1 of the base and the block key, cut to the key size: 5 bytes for 40 bits, 16 for 128.
    QByteArray key = hash(HashAlgorithm::Sha1, {base, le32(block_key)}).left(key_bits / 8);
    // A 40-bit key is used as 128 bits whose last 88 are zero.
    if (key_bits == 40) key = fit(key, 16, 0);
    return key;
}

} // namespace

std::optional<OfficeKey> OfficeKey::unlock(const EncryptionInfo& info, const QString& password) {
    OfficeKey key(info);
    const QByteArray secret = utf16_bytes(password);
    switch (info.scheme) {
    case Scheme::Standard: {
        // SHA-1 of salt then password, stretched spin_count times; block 0 keys the verifier
        // check.
        key.secret_ = stretch(HashAlgorithm::Sha1, hash(HashAlgorithm::Sha1, {info.salt, secret}),
                              info.spin_count);
        const QByteArray k = key.standard_key(0);
        QByteArray verifier = info.encrypted_verifier;
        QByteArray verifier_hash = info.encrypted_verifier_hash;
        // Copies are decrypted, so info stays untouched and unlock can be called again with
        // another password.
        if (!aes_decrypt_copy(k, {}, &verifier) || !aes_decrypt_copy(k, {}, &verifier_hash))
            return std::nullopt;
        if (!verifier_matches(HashAlgorithm::Sha1, verifier, verifier_hash,
                              info.verifier_hash_size))
            return std::nullopt;
        return key;
    }
    case Scheme::Rc4CryptoApi: {
        // RC4 keeps the salted hash unstretched; rc4_key mixes in each block key.
        key.secret_ = hash(HashAlgorithm::Sha1, {info.salt, secret});
        const QByteArray k = rc4_key(key.secret_, 0, info.key_bits);
        // The verifier and its hash are one RC4 stream.
        QByteArray both = info.encrypted_verifier + info.encrypted_verifier_hash;
        rc4_apply(reinterpret_cast<const std::uint8_t*>(k.constData()), std::size_t(k.size()),
                  reinterpret_cast<std::uint8_t*>(both.data()), std::size_t(both.size()));
        // The first encrypted_verifier.size() bytes are the verifier and the rest its hash.
        const qsizetype n = info.encrypted_verifier.size();
        if (!verifier_matches(HashAlgorithm::Sha1, QByteArrayView(both).first(n),
                              QByteArrayView(both).sliced(n), info.verifier_hash_size))
            return std::nullopt;
        return key;
    }
    case Scheme::Agile: {
        const AgileKeyParams& p = info.password_key;
        // The three keys differ only in their last hash, so the stretching is done once.
        const QByteArray stretched =
            stretch(p.hash, hash(p.hash, {p.salt, secret}), info.spin_count);
        auto derive = [&](const char* block) {
            // Each derived key is cut or padded with 0x36: a 20-byte SHA-1 hash for a 256-bit key
            // gets 12 bytes of 0x36, while a 64-byte SHA-512 hash for a 128-bit key keeps 16.
            return fit(hash(p.hash, {stretched, QByteArrayView(block, 8)}), p.key_bits / 8, 0x36);
        };
        // The IV is the password salt fitted to one block: a 16-byte salt with 16-byte blocks is
        // used as is.
        const QByteArray iv = fit(p.salt, p.block_size, 0x36);
        QByteArray input = info.encrypted_verifier_input;
        QByteArray value = info.encrypted_verifier_value;
        QByteArray data_key = info.encrypted_key_value;
        if (!aes_decrypt_copy(derive(kVerifierInputBlock), iv, &input) ||
            !aes_decrypt_copy(derive(kVerifierValueBlock), iv, &value))
            return std::nullopt;
        // Only the first salt-size bytes of the decrypted input are hashed, dropping block
        // padding; the full hash length is compared.
        if (!verifier_matches(p.hash, QByteArrayView(input).first(p.salt.size()), value,
                              hash_size(p.hash)))
            return std::nullopt;
        // The data key is decrypted only once the password has passed the verifier.
        if (!aes_decrypt_copy(derive(kDataKeyBlock), iv, &data_key)) return std::nullopt;
        // Keeps the data key's bytes, dropping block padding.
        key.secret_ = data_key.left(info.data_key.key_bits / 8);
        return key;
    }
    }
    return std::nullopt;
}

// Mixes the block key into the stretched hash, XORs the 20-byte result into 64-byte 0x36 and 0x5C
// pads, and joins the SHA-1 hashes of both into 40 bytes. key_bits/8 of them are kept: 16 for
// AES-128, 32 for AES-256.
QByteArray OfficeKey::standard_key(std::uint32_t block_key) const {
    const QByteArray final_hash = hash(HashAlgorithm::Sha1, {secret_, le32(block_key)});
    QByteArray inner(64, char(0x36));
    QByteArray outer(64, char(0x5C));
    for (qsizetype i = 0; i < final_hash.size(); ++i) {
        inner[i] = char(inner[i] ^ final_hash[i]);
        outer[i] = char(outer[i] ^ final_hash[i]);
    }
    const QByteArray wide = hash(HashAlgorithm::Sha1, {inner}) + hash(HashAlgorithm::Sha1, {outer});
    return wide.left(info_.key_bits / 8);
}

// The hash of the data salt and the block key, fitted to the block size: a SHA-1 hash is cut from
// 20 to 16 bytes.
QByteArray OfficeKey::agile_iv(QByteArrayView block_key) const {
    const AgileKeyParams& d = info_.data_key;
    return fit(hash(d.hash, {d.salt, block_key}), d.block_size, 0x36);
}

QByteArray OfficeKey::agile_decrypt_value(QByteArrayView block_key,
                                          const QByteArray& encrypted) const {
    QByteArray value = encrypted;
    // A failed decryption gives an empty value.
    if (!aes_decrypt_copy(secret_, agile_iv(block_key), &value)) return {};
    // Cut to one data-key hash, dropping block padding.
    return value.left(hash_size(info_.data_key.hash));
}

QByteArray OfficeKey::integrity_key() const {
    // Empty for non-agile schemes and for files without <dataIntegrity>, which decrypt_package
    // then skips checking.
    if (info_.scheme != Scheme::Agile || info_.encrypted_hmac_key.isEmpty()) return {};
    return agile_decrypt_value(QByteArrayView(kIntegrityKeyBlock, 8), info_.encrypted_hmac_key);
}

QByteArray OfficeKey::integrity_value() const {
    if (info_.scheme != Scheme::Agile || info_.encrypted_hmac_value.isEmpty()) return {};
    return agile_decrypt_value(QByteArrayView(kIntegrityValueBlock, 8), info_.encrypted_hmac_value);
}

bool OfficeKey::decrypt_block(std::uint32_t block_key, std::uint8_t* data,
                              std::size_t length) const {
    switch (info_.scheme) {
    case Scheme::Standard:
        // Standard derives a fresh AES key for each block number.
        return aes_decrypt(standard_key(block_key), {}, data, length);
    case Scheme::Agile:
        // Agile keeps one key and varies the IV with the block number.
        return aes_decrypt(secret_, agile_iv(le32(block_key)), data, length);
    case Scheme::Rc4CryptoApi: {
        const QByteArray k = rc4_key(secret_, block_key, info_.key_bits);
        // RC4 rekeys for each block and always reports success.
        rc4_apply(reinterpret_cast<const std::uint8_t*>(k.constData()), std::size_t(k.size()), data,
                  length);
        return true;
    }
    }
    return false;
}

} // namespace vx::crypto
