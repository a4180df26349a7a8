/*
 * Decrypts Office-encrypted data in place with libcrypto's AES. It picks ECB or CBC by whether an
 * IV is given, and the key size from the key's length. Padding is switched off, so the output
 * length always equals the input length.
 */
#include "services/crypto/aes.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace vx::crypto {

namespace {

const EVP_CIPHER* cipher_for(qsizetype key_length, bool cbc) {
    switch (key_length) {
    case 16:
        return cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
    case 24:
        return cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
    case 32:
        return cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
    }
    return nullptr;
}

} // namespace

bool aes_decrypt(QByteArrayView key, QByteArrayView iv, std::uint8_t* data, std::size_t length) {
    const bool cbc = !iv.isEmpty();
    const EVP_CIPHER* cipher = cipher_for(key.size(), cbc);
    // A 20-byte key, a 15-byte IV or 100 bytes of data is refused before any context is made.
    if (!cipher || (cbc && iv.size() != 16) || length % 16 != 0) return false;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        &EVP_CIPHER_CTX_free);
    if (!ctx) return false;
    if (EVP_DecryptInit_ex(ctx.get(), cipher, nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()),
                           cbc ? reinterpret_cast<const unsigned char*>(iv.data()) : nullptr) != 1)
        return false;
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    // EVP counts in int: large inputs go through in pieces, the chaining carried along.
    constexpr std::size_t kPiece = std::size_t(1) << 30;
    // Each piece is a multiple of 16 bytes, and the context keeps the CBC chain between calls.
    // Splitting therefore gives the same result as one call.
    for (std::size_t done = 0; done < length;) {
        const std::size_t n = std::min(kPiece, length - done);
        int out = 0;
        if (EVP_DecryptUpdate(ctx.get(), data + done, &out, data + done, int(n)) != 1 ||
            std::size_t(out) != n)
            return false;
        done += n;
    }
    return true;
}

} // namespace vx::crypto
