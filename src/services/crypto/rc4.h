#pragma once
// RC4, the stream cipher that Jet databases and the older Office encryptions use.
// Encrypting and decrypting are one operation. OpenSSL 3 keeps RC4 only in its legacy
// provider, which Debian does not load by default, so it is written out here.

#include <cstddef>
#include <cstdint>

namespace vx::crypto {

void rc4_apply(const std::uint8_t* key, std::size_t key_length, std::uint8_t* data,
               std::size_t length);

} // namespace vx::crypto
