/*
 * Wraps libcrypto digests and HMAC for the four hash algorithms the Office encryptions name. md_of
 * maps the enum to an EVP digest, which hash, stretch and hmac all go through. hash and stretch
 * drive an EVP_MD_CTX through digest_into, so stretch allocates one context for its whole loop.
 * fit pads or cuts derived keys and IVs to the lengths the ciphers need.
 */
#include "services/crypto/digest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <memory>
#include <new>

namespace vx::crypto {

namespace {

const EVP_MD* md_of(HashAlgorithm algorithm) {
    switch (algorithm) {
    case HashAlgorithm::Sha1:
        return EVP_sha1();
    case HashAlgorithm::Sha256:
        return EVP_sha256();
    case HashAlgorithm::Sha384:
        return EVP_sha384();
    case HashAlgorithm::Sha512:
        return EVP_sha512();
    }
    // Reached only for a value outside the four enumerators, which then gets SHA-1.
    return EVP_sha1();
}

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

DigestContext new_context() {
    DigestContext ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // A null context from libcrypto becomes bad_alloc, so callers never hold a null context.
    if (!ctx) throw std::bad_alloc();
    return ctx;
}

// One hash through a context that is reused, so that long stretching loops allocate
// nothing per round.
void digest_into(EVP_MD_CTX* ctx, const EVP_MD* md, std::initializer_list<QByteArrayView> parts,
                 unsigned char* out) {
    // Initialising again resets the context, so the same context can serve every round.
    EVP_DigestInit_ex(ctx, md, nullptr);
    for (QByteArrayView part : parts)
        EVP_DigestUpdate(ctx, part.data(), size_t(part.size()));
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx, out, &length);
}

} // namespace

int hash_size(HashAlgorithm algorithm) {
    return EVP_MD_get_size(md_of(algorithm));
}

QByteArray hash(HashAlgorithm algorithm, std::initializer_list<QByteArrayView> parts) {
    const EVP_MD* md = md_of(algorithm);
    // Sized to the digest length, which digest_into fills completely.
    QByteArray out(EVP_MD_get_size(md), Qt::Uninitialized);
    DigestContext ctx = new_context();
    digest_into(ctx.get(), md, parts, reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

QByteArray stretch(HashAlgorithm algorithm, QByteArray seed, int rounds) {
    const EVP_MD* md = md_of(algorithm);
    DigestContext ctx = new_context();
    // h points into seed's own buffer, so each round's digest overwrites seed in place; seed must
    // already be at least the digest length, as a hash of the same algorithm is.
    auto* h = reinterpret_cast<unsigned char*>(seed.data());
    for (int i = 0; i < rounds; ++i) {
        // The round counter as 4 little-endian bytes: round 1 hashes 01 00 00 00 and then the
        // previous digest. Zero rounds return the seed unchanged.
        const char round[4] = {char(i), char(i >> 8), char(i >> 16), char(i >> 24)};
        digest_into(ctx.get(), md, {QByteArrayView(round, 4), seed}, h);
    }
    return seed;
}

QByteArray hmac(HashAlgorithm algorithm, QByteArrayView key, QByteArrayView data) {
    const EVP_MD* md = md_of(algorithm);
    QByteArray out(EVP_MD_get_size(md), Qt::Uninitialized);
    unsigned int length = 0;
    HMAC(md, key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         size_t(data.size()), reinterpret_cast<unsigned char*>(out.data()), &length);
    // Trimmed to the length HMAC reports.
    out.resize(int(length));
    return out;
}

QByteArray fit(QByteArray bytes, int length, char fill) {
    if (bytes.size() > length) bytes.truncate(length);
    // fit("abc", 5, 'x') gives "abcxx"; fit("abcdef", 4, 'x') gives "abcd".
    while (bytes.size() < length)
        bytes.append(fill);
    return bytes;
}

} // namespace vx::crypto
