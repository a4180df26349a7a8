#pragma once
// AES decryption without padding, through libcrypto: the Office encryptions pad their
// data themselves and keep the true length elsewhere.

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

namespace vx::crypto {

// Decrypts `length` bytes in place; `length` must be a whole number of 16-byte blocks and
// the key 16, 24 or 32 bytes long. `iv` (16 bytes) is for CBC; empty means ECB. False
// when the key or length does not fit.
bool aes_decrypt(QByteArrayView key, QByteArrayView iv, std::uint8_t* data, std::size_t length);

} // namespace vx::crypto
