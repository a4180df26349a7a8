#pragma once
// The per-page RC4 key of an "encoded" Jet database.

#include <cstddef>
#include <cstdint>

namespace vx::jet {

// Decodes (or encodes: RC4 is its own inverse) page `page` with the database key XOR the
// page number, as four little-endian bytes.
void rc4_apply_page_key(std::uint32_t database_key, std::uint32_t page, std::uint8_t* data,
                        std::size_t length);

} // namespace vx::jet
