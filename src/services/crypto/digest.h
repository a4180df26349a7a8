#pragma once
// The hash functions the Office encryptions name, computed by libcrypto.

#include <QByteArray>
#include <QByteArrayView>

#include <initializer_list>

namespace vx::crypto {

enum class HashAlgorithm { Sha1, Sha256, Sha384, Sha512 };

// Output length in bytes.
int hash_size(HashAlgorithm algorithm);

// The hash of the parts one after another.
QByteArray hash(HashAlgorithm algorithm, std::initializer_list<QByteArrayView> parts);

// Starting from `seed`, hashes the little-endian 32-bit round number followed by the
// previous result, `rounds` times: the key stretching of the password-based Office keys.
QByteArray stretch(HashAlgorithm algorithm, QByteArray seed, int rounds);

QByteArray hmac(HashAlgorithm algorithm, QByteArrayView key, QByteArrayView data);

// `bytes` cut to `length`, or filled up to it with `fill`.
QByteArray fit(QByteArray bytes, int length, char fill);

} // namespace vx::crypto
