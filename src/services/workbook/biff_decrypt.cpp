#include "biff_decrypt.h"
#include "biff_records.h"

#include "byte_reader.h"

#include "services/crypto/rc4.h"

#include <QStringEncoder>
#include <QStringList>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace vx::wb {

namespace {

using namespace biff;

using Bytes = std::vector<std::uint8_t>;

// How many bytes at the start of a record's data Excel writes unencrypted: whole records
// that are read before the password is known (the shared-workbook and revision headers
// among them), and the stream position of each sheet in BOUNDSHEET.
qsizetype clear_bytes(quint16 type, qsizetype size) {
    switch (type) {
    case kBof:
    case kFilePass:
    case kUsrExcl:
    case kFileLock:
    case kInterfaceHdr:
    case kRrdInfo:
    case kRrdHead:
        return size;
    case kBoundSheet:
        return std::min<qsizetype>(4, size);
    default:
        return 0;
    }
}

Bytes digest(const EVP_MD* md, const Bytes& data) {
    Bytes out(size_t(EVP_MD_get_size(md)));
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &length, md, nullptr);
    out.resize(length);
    return out;
}

Bytes utf16le(const QString& s) {
    Bytes out;
    out.reserve(size_t(s.size()) * 2);
    for (const QChar c : s) {
        out.push_back(std::uint8_t(c.unicode() & 0xFF));
        out.push_back(std::uint8_t(c.unicode() >> 8));
    }
    return out;
}

Bytes bytes_at(const ByteReader& d, qsizetype at, qsizetype count) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(d.data() + at);
    return Bytes(p, p + count);
}

void append_u32(Bytes& b, quint32 v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(std::uint8_t(v >> (8 * i)));
}

// Decrypts the data bytes of one record in place. `pos` is the stream position of
// data[0]; `record_size` the size the record's header states.
using RecordCipher =
    std::function<void(std::uint8_t* data, qsizetype pos, qsizetype count, qsizetype record_size)>;

// ---- XOR obfuscation ----------------------------------------------------------------
// Excel's oldest scheme: a 16-bit verifier of the password, and a 16-byte array made from
// the password that every byte is XORed with.

constexpr int kXorMaxPassword = 15;

constexpr std::array<quint16, kXorMaxPassword> kXorInitialCode = {
    0xE1F0, 0x1D0F, 0xCC9C, 0x84C0, 0x110C, 0x0E10, 0xF1CE, 0x313E,
    0x1872, 0xE139, 0xD40F, 0x84F9, 0x280C, 0xA96A, 0x4EC3};

// Seven entries for each password character, the last character using the last seven.
constexpr std::array<quint16, 7 * kXorMaxPassword> kXorMatrix = {
    0xAEFC, 0x4DD9, 0x9BB2, 0x2745, 0x4E8A, 0x9D14, 0x2A09, //
    0x7B61, 0xF6C2, 0xFDA5, 0xEB6B, 0xC6F7, 0x9DCF, 0x2BBF, //
    0x4563, 0x8AC6, 0x05AD, 0x0B5A, 0x16B4, 0x2D68, 0x5AD0, //
    0x0375, 0x06EA, 0x0DD4, 0x1BA8, 0x3750, 0x6EA0, 0xDD40, //
    0xD849, 0xA0B3, 0x5147, 0xA28E, 0x553D, 0xAA7A, 0x44D5, //
    0x6F45, 0xDE8A, 0xAD35, 0x4A4B, 0x9496, 0x390D, 0x721A, //
    0xEB23, 0xC667, 0x9CEF, 0x29FF, 0x53FE, 0xA7FC, 0x5FD9, //
    0x47D3, 0x8FA6, 0x0F6D, 0x1EDA, 0x3DB4, 0x7B68, 0xF6D0, //
    0xB861, 0x60E3, 0xC1C6, 0x93AD, 0x377B, 0x6EF6, 0xDDEC, //
    0x45A0, 0x8B40, 0x06A1, 0x0D42, 0x1A84, 0x3508, 0x6A10, //
    0xAA51, 0x4483, 0x8906, 0x022D, 0x045A, 0x08B4, 0x1168, //
    0x76B4, 0xED68, 0xCAF1, 0x85C3, 0x1BA7, 0x374E, 0x6E9C, //
    0x3730, 0x6E60, 0xDCC0, 0xA9A1, 0x4363, 0x86C6, 0x1DAD, //
    0x3331, 0x6662, 0xCCC4, 0x89A9, 0x0373, 0x06E6, 0x0DCC, //
    0x1021, 0x2042, 0x4084, 0x8108, 0x1231, 0x2462, 0x48C4};

// What fills the array after a password shorter than 15 characters.
constexpr std::array<std::uint8_t, kXorMaxPassword> kXorPad = {
    0xBB, 0xFF, 0xFF, 0xBA, 0xFF, 0xFF, 0xB9, 0x80, 0x00, 0xBE, 0x0F, 0x00, 0xBF, 0x0F, 0x00};

std::uint8_t rotate_right(std::uint8_t b, int n) {
    return std::uint8_t((b >> n) | (b << (8 - n)));
}

quint16 xor_verifier(const Bytes& pw) {
    quint16 v = 0;
    // The password's bytes from the last to the first, then its length.
    auto step = [&v](std::uint8_t b) { v = quint16((((v >> 14) & 1) | ((v << 1) & 0x7FFF)) ^ b); };
    for (auto it = pw.rbegin(); it != pw.rend(); ++it)
        step(*it);
    step(std::uint8_t(pw.size()));
    return quint16(v ^ 0xCE4B);
}

quint16 xor_key(const Bytes& pw) {
    quint16 key = kXorInitialCode[pw.size() - 1];
    int element = int(kXorMatrix.size()) - 1;
    for (auto it = pw.rbegin(); it != pw.rend(); ++it) {
        std::uint8_t c = *it;
        for (int bit = 0; bit < 7; ++bit, --element) {
            if (c & 0x40) key ^= kXorMatrix[size_t(element)];
            c = std::uint8_t(c << 1);
        }
    }
    return key;
}

std::array<std::uint8_t, 16> xor_array(const Bytes& pw) {
    const quint16 key = xor_key(pw);
    std::array<std::uint8_t, 16> out{};
    const size_t n = pw.size();
    for (size_t j = 0; j < out.size(); ++j) {
        const std::uint8_t source = j < n ? pw[j] : kXorPad[j - n];
        const std::uint8_t half = j % 2 ? std::uint8_t(key >> 8) : std::uint8_t(key & 0xFF);
        out[j] = rotate_right(source ^ half, 1);
    }
    return out;
}

// Excel hashes the password as single bytes in the system's code page, so the same
// password can give other bytes on other machines: both the bytes of the code page used
// here (GBK, as GB18030 writes it) and each character's low byte (its high byte when
// the low one is 0), which the format's own writers use, are tried.
std::vector<Bytes> xor_password_candidates(const QString& password) {
    std::vector<Bytes> out;
    Bytes low;
    for (const QChar c : password) {
        const quint16 u = c.unicode();
        low.push_back((u & 0xFF) ? std::uint8_t(u & 0xFF) : std::uint8_t(u >> 8));
    }
    QStringEncoder to_gbk("GB18030");
    const QByteArray gbk = to_gbk.encode(password);
    Bytes ansi(gbk.begin(), gbk.end());
    for (Bytes* b : {&low, &ansi}) {
        if (b->size() > size_t(kXorMaxPassword)) b->resize(size_t(kXorMaxPassword));
        if (b->empty()) continue;
        bool seen = false;
        for (const Bytes& o : out)
            seen = seen || o == *b;
        if (!seen) out.push_back(*b);
    }
    return out;
}

RecordCipher xor_cipher(const Bytes& pw) {
    return [array = xor_array(pw)](std::uint8_t* data, qsizetype pos, qsizetype count,
                                   qsizetype record_size) {
        // The array is entered at the byte's stream position plus the record's size.
        for (qsizetype i = 0; i < count; ++i) {
            const std::uint8_t x = array[size_t((pos + i + record_size) & 15)];
            data[i] = rotate_right(data[i] ^ x, 5);
        }
    };
}

// ---- RC4 ----------------------------------------------------------------------------
// Both RC4 schemes give each 1024-byte block of the stream, counted from the start of
// the stream, a key of its own made from the password and the block number; record
// headers and clear records use up their keystream bytes too.

constexpr qsizetype kRc4Block = 1024;

using BlockKey = std::function<Bytes(quint32 block)>;

RecordCipher rc4_cipher(BlockKey key_of) {
    struct State {
        BlockKey key_of;
        qint64 block = -1;
        std::array<std::uint8_t, kRc4Block> keystream{};
    };
    auto state = std::make_shared<State>();
    state->key_of = std::move(key_of);
    return [state](std::uint8_t* data, qsizetype pos, qsizetype count, qsizetype) {
        // A run of bytes at a time, each within one block.
        for (qsizetype i = 0; i < count;) {
            const qsizetype at = pos + i;
            if (at / kRc4Block != state->block) {
                state->block = at / kRc4Block;
                state->keystream.fill(0);
                const Bytes key = state->key_of(quint32(state->block));
                crypto::rc4_apply(key.data(), key.size(), state->keystream.data(),
                                  state->keystream.size());
            }
            const qsizetype offset = at % kRc4Block;
            const qsizetype run = std::min(count - i, kRc4Block - offset);
            const std::uint8_t* keystream = state->keystream.data() + offset;
            for (qsizetype k = 0; k < run; ++k)
                data[i + k] ^= keystream[k];
            i += run;
        }
    };
}

// The verifier is encrypted with block 0's key, and its hash right after it in the same
// keystream; the password is right when the decrypted verifier hashes to the hash.
bool verifier_matches(const Bytes& key0, const EVP_MD* md, Bytes verifier, const Bytes& hash) {
    const auto n = qsizetype(verifier.size());
    verifier.insert(verifier.end(), hash.begin(), hash.end());
    crypto::rc4_apply(key0.data(), key0.size(), verifier.data(), verifier.size());
    const Bytes computed = digest(md, Bytes(verifier.begin(), verifier.begin() + n));
    return computed.size() >= hash.size() &&
           std::memcmp(computed.data(), verifier.data() + n, hash.size()) == 0;
}

// RC4 with MD5 key derivation ("RC4 encryption", version 1.1): a 40-bit intermediate key
// from the password and the salt; each block key is its MD5 with the block number.
BlockKey rc4_md5_keys(const QString& password, const Bytes& salt) {
    const Bytes h0 = digest(EVP_md5(), utf16le(password));
    Bytes buffer;
    for (int i = 0; i < 16; ++i) {
        buffer.insert(buffer.end(), h0.begin(), h0.begin() + 5);
        buffer.insert(buffer.end(), salt.begin(), salt.end());
    }
    const Bytes h1 = digest(EVP_md5(), buffer);
    const Bytes truncated(h1.begin(), h1.begin() + 5);
    return [truncated](quint32 block) {
        Bytes b = truncated;
        append_u32(b, block);
        return digest(EVP_md5(), b);
    };
}

// RC4 CryptoAPI: SHA-1 of the salt and the password, then per block SHA-1 with the block
// number, cut to the key size. A 40-bit key is padded with zeros to 128 bits, as the
// CryptoAPI provider does.
BlockKey rc4_sha1_keys(const QString& password, const Bytes& salt, int key_bits) {
    Bytes salted = salt;
    const Bytes pw = utf16le(password);
    salted.insert(salted.end(), pw.begin(), pw.end());
    const Bytes h0 = digest(EVP_sha1(), salted);
    return [h0, key_bits](quint32 block) {
        Bytes b = h0;
        append_u32(b, block);
        Bytes key = digest(EVP_sha1(), b);
        key.resize(size_t(key_bits / 8));
        if (key_bits == 40) key.resize(16, 0);
        return key;
    };
}

// ---- The FILEPASS record --------------------------------------------------------------

ReadResult damaged() {
    return {OpenError::Damaged,
            QStringLiteral("the encryption record (FILEPASS) of the workbook is damaged")};
}

ReadResult unknown_scheme(const QString& what) {
    return {OpenError::Protected,
            QStringLiteral("the workbook is encrypted in a way that cannot be read here (%1)")
                .arg(what)};
}

// The passwords to try, in order: Excel's write-protection password, then the user's.
QStringList passwords_to_try(const QString& password) {
    QStringList out{kWriteProtectPassword};
    if (!password.isEmpty() && password != kWriteProtectPassword) out << password;
    return out;
}

ReadResult no_password_fits(const QString& password) {
    if (password.isEmpty())
        return {OpenError::PasswordNeeded, QStringLiteral("the workbook needs a password")};
    return {OpenError::WrongPassword, QStringLiteral("the password does not open the workbook")};
}

// Finds the scheme and a password it accepts. On success *cipher decrypts records.
ReadResult choose_cipher(const ByteReader& d, int biff, const QString& password,
                         RecordCipher* cipher) {
    const bool typed = biff >= 8;
    if (!typed || d.u16(0) == 0) { // XOR obfuscation: key and verifier
        const qsizetype at = typed ? 2 : 0;
        if (!d.has(at, 4)) return damaged();
        const quint16 verifier = d.u16(at + 2);
        for (const QString& p : passwords_to_try(password))
            for (const Bytes& pw : xor_password_candidates(p))
                if (xor_verifier(pw) == verifier) {
                    *cipher = xor_cipher(pw);
                    return {};
                }
        return no_password_fits(password);
    }
    if (d.u16(0) != 1) return unknown_scheme(QStringLiteral("type %1").arg(d.u16(0)));
    if (!d.has(2, 4)) return damaged();
    const quint16 major = d.u16(2);
    const quint16 minor = d.u16(4);
    if (major == 1 && minor == 1) {
        if (!d.has(6, 48)) return damaged();
        const Bytes salt = bytes_at(d, 6, 16);
        for (const QString& p : passwords_to_try(password)) {
            BlockKey keys = rc4_md5_keys(p, salt);
            if (verifier_matches(keys(0), EVP_md5(), bytes_at(d, 22, 16), bytes_at(d, 38, 16))) {
                *cipher = rc4_cipher(std::move(keys));
                return {};
            }
        }
        return no_password_fits(password);
    }
    if ((major == 2 || major == 3 || major == 4) && minor == 2) {
        // Flags, the header's size, the header, then the verifier.
        const quint32 header_size = d.u32(10);
        const qsizetype header = 14;
        if (!d.has(6, 8) || header_size < 32 || !d.has(header, qsizetype(header_size)))
            return damaged();
        const quint32 algorithm = d.u32(header + 8);
        const quint32 hash_algorithm = d.u32(header + 12);
        int key_bits = int(d.u32(header + 16));
        if (key_bits == 0) key_bits = 40;
        if (algorithm != 0 && algorithm != 0x6801)
            return unknown_scheme(QStringLiteral("cipher 0x%1").arg(algorithm, 0, 16));
        if (hash_algorithm != 0 && hash_algorithm != 0x8004)
            return unknown_scheme(QStringLiteral("hash 0x%1").arg(hash_algorithm, 0, 16));
        if (key_bits < 40 || key_bits > 128 || key_bits % 8)
            return unknown_scheme(QStringLiteral("%1-bit key").arg(key_bits));
        const qsizetype verifier = header + qsizetype(header_size);
        if (!d.has(verifier, 4 + 16 + 16 + 4)) return damaged();
        const quint32 salt_size = d.u32(verifier);
        const quint32 hash_size = d.u32(verifier + 36);
        if (salt_size != 16 || hash_size != 20) return damaged();
        if (!d.has(verifier + 40, 20)) return damaged();
        const Bytes salt = bytes_at(d, verifier + 4, 16);
        for (const QString& p : passwords_to_try(password)) {
            BlockKey keys = rc4_sha1_keys(p, salt, key_bits);
            if (verifier_matches(keys(0), EVP_sha1(), bytes_at(d, verifier + 20, 16),
                                 bytes_at(d, verifier + 40, 20))) {
                *cipher = rc4_cipher(std::move(keys));
                return {};
            }
        }
        return no_password_fits(password);
    }
    return unknown_scheme(QStringLiteral("version %1.%2").arg(major).arg(minor));
}

} // namespace

qsizetype find_filepass(const QByteArray& stream) {
    const ByteReader s(stream.constData(), stream.size());
    if (s.u16(0) != kBof) return -1;
    for (qsizetype pos = 4 + s.u16(2); s.has(pos, 4); pos += 4 + s.u16(pos + 2)) {
        const quint16 type = s.u16(pos);
        if (type == kFilePass) return pos;
        if (type == kEof || type == kBof) return -1;
    }
    return -1;
}

ReadResult decrypt_workbook_stream(const QByteArray& stream, qsizetype filepass_at, int biff,
                                   const QString& password, QByteArray* plain) {
    const ByteReader s(stream.constData(), stream.size());
    const qsizetype filepass_size = s.u16(filepass_at + 2);
    if (!s.has(filepass_at + 4, filepass_size)) return damaged();
    RecordCipher cipher;
    const ReadResult chosen = choose_cipher(
        ByteReader(stream.constData() + filepass_at + 4, filepass_size), biff, password, &cipher);
    if (chosen.error != OpenError::None) return chosen;

    *plain = QByteArray(stream.constData(), stream.size()); // a copy: the file may be mapped
    auto* out = reinterpret_cast<std::uint8_t*>(plain->data());
    qsizetype pos = filepass_at + 4 + filepass_size;
    while (s.has(pos, 4)) {
        const quint16 type = s.u16(pos);
        const qsizetype size = s.u16(pos + 2);
        const qsizetype data = pos + 4;
        // A record cut by the end of the stream is decrypted as far as it goes.
        const qsizetype present = std::min(size, stream.size() - data);
        const qsizetype clear = clear_bytes(type, present);
        cipher(out + data + clear, data + clear, present - clear, size);
        pos = data + size;
    }
    return {};
}

} // namespace vx::wb
