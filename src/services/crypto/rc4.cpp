/*
 * Runs RC4 over a buffer in place. A key schedule first permutes a 256-byte state using the key,
 * then each data byte is XORed with the next keystream byte.
 */
#include "services/crypto/rc4.h"

#include <array>
#include <utility>

namespace vx::crypto {

void rc4_apply(const std::uint8_t* key, std::size_t key_length, std::uint8_t* data,
               std::size_t length) {
    std::array<std::uint8_t, 256> s;
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<std::uint8_t>(i);
    std::uint8_t j = 0;
    // The key repeats cyclically over the 256 scheduling steps, so a 5-byte key is used 51 times
    // plus one byte.
    for (int i = 0; i < 256; ++i) {
        j = static_cast<std::uint8_t>(j + s[i] + key[i % key_length]);
        std::swap(s[i], s[j]);
    }
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    for (std::size_t n = 0; n < length; ++n) {
        a = static_cast<std::uint8_t>(a + 1);
        b = static_cast<std::uint8_t>(b + s[a]);
        std::swap(s[a], s[b]);
        // The keystream byte is the state entry at the sum of s[a] and s[b], wrapped to 256.
        data[n] ^= s[static_cast<std::uint8_t>(s[a] + s[b])];
    }
}

} // namespace vx::crypto
