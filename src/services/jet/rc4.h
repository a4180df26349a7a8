#pragma once
// RC4, as Jet uses it: once with a fixed key to hide part of the header page, and with
// a per-page key when the database was "encoded". Encoding and decoding are one
// operation.

#include <cstddef>
#include <cstdint>

namespace vx::jet {

void rc4_apply(const std::uint8_t* key, std::size_t key_length, std::uint8_t* data,
               std::size_t length);

// The key of page `page` in an encoded database: the database key XOR the page number,
// as four little-endian bytes.
void rc4_apply_page_key(std::uint32_t database_key, std::uint32_t page, std::uint8_t* data,
                        std::size_t length);

} // namespace vx::jet
