#include "services/jet/page_key.h"

#include "services/crypto/rc4.h"

namespace vx::jet {

void rc4_apply_page_key(std::uint32_t database_key, std::uint32_t page, std::uint8_t* data,
                        std::size_t length) {
    const std::uint32_t k = database_key ^ page;
    const std::uint8_t key[4] = {std::uint8_t(k), std::uint8_t(k >> 8), std::uint8_t(k >> 16),
                                 std::uint8_t(k >> 24)};
    crypto::rc4_apply(key, 4, data, length);
}

} // namespace vx::jet
