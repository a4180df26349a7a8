/*
 * Turns an EncryptedPackage stream into the plain package with a key from OfficeKey::unlock. It
 * reads the stated length and checks that the stream holds that many bytes, rounded up to whole
 * AES blocks for AES. It verifies the agile HMAC when the key carries one, then decrypts a copy of
 * the ciphertext: agile per 4096-byte segment, other schemes in one call with block key 0. The
 * result is cut back to the stated length.
 */
#include "services/crypto/encrypted_package.h"

#include "services/crypto/digest.h"
#include "services/crypto/little_endian.h"

#include <algorithm>

namespace vx::crypto {

bool decrypt_package(const OfficeKey& key, QByteArrayView stream, QByteArray* plain,
                     QString* message) {
    auto fail = [&](const QString& text) {
        if (message) *message = text;
        return false;
    };
    LittleEndian in(stream);
    const std::uint64_t low = in.u32(0);
    const std::uint64_t high = in.u32(4);
    if (in.overrun()) return fail(QStringLiteral("the encrypted package is empty"));
    const std::uint64_t available = std::uint64_t(stream.size() - 8);
    // Two 32-bit halves form the 64-bit length.
    std::uint64_t size = low | high << 32;
    // Some writers keep only 32 bits of the length and leave the rest to chance.
    if (size > available && low <= available) size = low;
    const bool aes = key.info().scheme != Scheme::Rc4CryptoApi;
    // AES ciphertext fills whole 16-byte blocks, so 100 plain bytes are stored as 112; RC4 stores
    // exactly the plain length.
    const std::uint64_t stored = aes ? (size + 15) / 16 * 16 : size;
    if (stored > available)
        return fail(QStringLiteral("the encrypted package is cut short (%1 of %2 bytes)")
                        .arg(available)
                        .arg(stored));

    const QByteArray expected = key.integrity_value();
    // The HMAC covers the whole stream, length field included, and is checked before any
    // decryption.
    if (!expected.isEmpty() &&
        hmac(key.info().data_key.hash, key.integrity_key(), stream) != expected)
        return fail(QStringLiteral("the encrypted package fails its integrity check"));

    QByteArray out(qsizetype(stored), Qt::Uninitialized);
    std::copy_n(stream.data() + 8, out.size(), out.data());
    auto* data = reinterpret_cast<std::uint8_t*>(out.data());
    if (key.info().scheme == Scheme::Agile) {
        // The segment index is the block key, so 10000 stored bytes give segments 0, 1 and 2 of
        // 4096, 4096 and 1808 bytes.
        for (qsizetype at = 0, segment = 0; at < out.size(); at += kPackageSegmentSize, ++segment) {
            const auto n = std::size_t(std::min<qsizetype>(kPackageSegmentSize, out.size() - at));
            if (!key.decrypt_block(std::uint32_t(segment), data + at, n))
                return fail(QStringLiteral("the encrypted package cannot be decrypted"));
        }
    } else if (!key.decrypt_block(0, data, std::size_t(out.size()))) {
        return fail(QStringLiteral("the encrypted package cannot be decrypted"));
    }
    // Drops the AES padding beyond the stated length.
    out.truncate(qsizetype(size));
    *plain = std::move(out);
    return true;
}

} // namespace vx::crypto
