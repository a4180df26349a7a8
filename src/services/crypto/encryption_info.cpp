/*
 * Parses the EncryptionInfo structure laid out in encryption_info.h into an EncryptionInfo.
 * parse_encryption_info clears the result and reads the version. It then hands the XML after the
 * 8-byte prefix to parse_agile_descriptor, parses the binary header and verifier of x.2 versions
 * in parse_binary_header, or reports the version as unsupported. Reads go through LittleEndian, so
 * a group of reads is bounds-checked by one overrun test, and each failure sets `message` when one
 * is given.
 */
#include "services/crypto/encryption_info.h"

#include "services/crypto/little_endian.h"

namespace vx::crypto {

namespace {

constexpr std::uint32_t kFlagCryptoApi = 0x04;
constexpr std::uint32_t kFlagExternal = 0x10;
constexpr std::uint32_t kFlagAes = 0x20;

constexpr std::uint32_t kAlgorithmFromFlags = 0;
constexpr std::uint32_t kAlgorithmRc4 = 0x6801;
constexpr std::uint32_t kAlgorithmAes128 = 0x660E;
constexpr std::uint32_t kAlgorithmAes192 = 0x660F;
constexpr std::uint32_t kAlgorithmAes256 = 0x6610;
constexpr std::uint32_t kHashSha1 = 0x8004;

constexpr int kStandardSpinCount = 50000;
constexpr int kVerifierSaltSize = 16;
constexpr int kHeaderFixedSize = 32;

// Shared by both parsers: stores the text only when the caller passed a message.
InfoStatus fail(QString* message, InfoStatus status, const QString& text) {
    if (message) *message = text;
    return status;
}

// The provider name decides RC4's key length when the header leaves it 0: the "Base"
// providers of Windows used 40 bits, the stronger ones 128.
int default_rc4_key_bits(QByteArrayView name_bytes) {
    QString name;
    // The provider name is UTF-16LE and ends at its first NUL or at its last whole code unit.
    for (qsizetype i = 0; i + 1 < name_bytes.size(); i += 2) {
        const char16_t c =
            char16_t(std::uint8_t(name_bytes[i]) | std::uint8_t(name_bytes[i + 1]) << 8);
        if (c == 0) break;
        name.append(QChar(c));
    }
    name = name.trimmed().toLower();
    // The word must stand between spaces after trimming; an empty name counts as 40 bits.
    return name.isEmpty() || name.contains(QLatin1String(" base ")) ? 40 : 128;
}

InfoStatus parse_binary_header(QByteArrayView bytes, EncryptionInfo* info, QString* message) {
    LittleEndian in(bytes);
    const std::uint32_t flags = in.u32(4);
    const std::uint32_t header_size = in.u32(8);
    // The header must hold at least its 32 fixed bytes and fit within what follows the 12 bytes of
    // version, flags and size.
    if (in.overrun() || header_size < kHeaderFixedSize ||
        header_size > std::uint32_t(in.size() - 12))
        return fail(message, InfoStatus::Damaged,
                    QStringLiteral("the encryption header does not fit in its record"));
    // The header starts after the version, the flags and the header size.
    const qsizetype h = 12;
    const std::uint32_t algorithm = in.u32(h + 8);
    const std::uint32_t hash_algorithm = in.u32(h + 12);
    std::uint32_t key_bits = in.u32(h + 16);

    if (flags & kFlagExternal)
        return fail(message, InfoStatus::Unsupported,
                    QStringLiteral("the file is encrypted by a third-party provider"));
    if (!(flags & kFlagCryptoApi))
        return fail(message, InfoStatus::Unsupported,
                    QStringLiteral("unknown encryption (flags %1)").arg(flags, 0, 16));
    // 0 leaves the hash unstated; any stated hash other than SHA-1 is refused.
    if (hash_algorithm != 0 && hash_algorithm != kHashSha1)
        return fail(message, InfoStatus::Unsupported,
                    QStringLiteral("unknown hash algorithm %1").arg(hash_algorithm, 0, 16));

    bool aes = false;
    std::uint32_t aes_bits = 0;
    switch (algorithm) {
    case kAlgorithmFromFlags:
        // Algorithm 0 defers to the AES flag, with a 128-bit key when it is set.
        aes = flags & kFlagAes;
        aes_bits = 128;
        break;
    case kAlgorithmRc4:
        break;
    case kAlgorithmAes128:
    case kAlgorithmAes192:
    case kAlgorithmAes256:
        aes = true;
        // The AES identifiers are consecutive: 0x660E gives 128, 0x660F gives 192 and 0x6610 gives
        // 256 bits.
        aes_bits = 128 + 64 * (algorithm - kAlgorithmAes128);
        break;
    default:
        return fail(message, InfoStatus::Unsupported,
                    QStringLiteral("unknown cipher %1").arg(algorithm, 0, 16));
    }
    if (aes) {
        // A zero key size takes the algorithm's; any other must agree with it.
        if (key_bits == 0) key_bits = aes_bits;
        if (key_bits != aes_bits)
            return fail(message, InfoStatus::Damaged,
                        QStringLiteral("an AES key of %1 bits").arg(key_bits));
        info->scheme = Scheme::Standard;
        // Access once wrote AES without the AES flag; its keys were not stretched.
        info->spin_count = (flags & kFlagAes) ? kStandardSpinCount : 0;
    } else {
        if (key_bits == 0)
            key_bits = default_rc4_key_bits(
                in.bytes(h + kHeaderFixedSize, header_size - kHeaderFixedSize));
        // RC4 keys from 40 to 128 bits in whole bytes pass, so 56 does but 60 does not.
        if (key_bits < 40 || key_bits > 128 || key_bits % 8 != 0)
            return fail(message, InfoStatus::Damaged,
                        QStringLiteral("an RC4 key of %1 bits").arg(key_bits));
        info->scheme = Scheme::Rc4CryptoApi;
        info->spin_count = 0;
    }
    info->key_bits = int(key_bits);

    // The verifier follows the header: with a 32-byte header it starts at offset 44.
    const qsizetype v = h + header_size;
    const std::uint32_t salt_size = in.u32(v);
    // An overrun here is left to the check after the verifier fields, which reports the whole
    // verifier as cut short.
    if (!in.overrun() && salt_size != kVerifierSaltSize)
        return fail(message, InfoStatus::Damaged,
                    QStringLiteral("a password salt of %1 bytes").arg(salt_size));
    info->salt = in.bytes(v + 4, kVerifierSaltSize).toByteArray();
    info->encrypted_verifier = in.bytes(v + 20, 16).toByteArray();
    const std::uint32_t verifier_hash_size = in.u32(v + 36);
    // The encrypted hash is read at the cipher's full length, 32 bytes for AES and 20 for RC4,
    // while verifier_hash_size records how many of its bytes are compared.
    info->encrypted_verifier_hash = in.bytes(v + 40, aes ? 32 : 20).toByteArray();
    if (in.overrun())
        return fail(message, InfoStatus::Damaged,
                    QStringLiteral("the password verifier is cut short"));
    // The compared length is capped at 20, the SHA-1 digest size.
    if (verifier_hash_size == 0 || verifier_hash_size > 20)
        return fail(message, InfoStatus::Damaged,
                    QStringLiteral("a verifier hash of %1 bytes").arg(verifier_hash_size));
    info->verifier_hash_size = int(verifier_hash_size);
    return InfoStatus::Ok;
}

} // namespace

InfoStatus parse_encryption_info(QByteArrayView bytes, EncryptionInfo* info, QString* message) {
    *info = EncryptionInfo{};
    LittleEndian in(bytes);
    const int major = in.u16(0);
    const int minor = in.u16(2);
    // The size check also makes the 32-bit value at offset 4 readable for 4.4.
    if (in.overrun() || bytes.size() < 8)
        return fail(message, InfoStatus::Damaged,
                    QStringLiteral("the encryption description is too short"));
    info->major = major;
    info->minor = minor;
    if (major == 4 && minor == 4) {
        if (in.u32(4) != 0x40)
            return fail(message, InfoStatus::Damaged,
                        QStringLiteral("the encryption description has an unknown layout"));
        info->scheme = Scheme::Agile;
        return parse_agile_descriptor(bytes.sliced(8), info, message);
    }
    // x.3 and 1.1 are recognised only to give a precise message.
    if ((major == 3 || major == 4) && minor == 3)
        return fail(message, InfoStatus::Unsupported,
                    QStringLiteral("the file is encrypted by a third-party provider"));
    // Versions 2.2, 3.2 and 4.2 share the binary layout.
    if (major >= 2 && major <= 4 && minor == 2) return parse_binary_header(bytes, info, message);
    if (major == 1 && minor == 1)
        return fail(message, InfoStatus::Unsupported,
                    QStringLiteral("the older RC4 encryption of Office 97-2003"));
    return fail(message, InfoStatus::Unsupported,
                QStringLiteral("unknown encryption version %1.%2").arg(major).arg(minor));
}

} // namespace vx::crypto
