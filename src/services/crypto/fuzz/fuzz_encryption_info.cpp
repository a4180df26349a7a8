// libFuzzer target: parses the input as an encryption description; when it holds
// together, tries a password against it and decrypts a small package with whatever key
// comes out, so that the parsed sizes are exercised by the code that trusts them.
#include "services/crypto/encrypted_package.h"
#include "services/crypto/encryption_info.h"
#include "services/crypto/office_key.h"

#include <algorithm>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    vx::crypto::EncryptionInfo info;
    QString message;
    if (vx::crypto::parse_encryption_info(bytes, &info, &message) != vx::crypto::InfoStatus::Ok)
        return 0;
    // Stretching is what the cap bounds; the fuzzer need not spend it.
    info.spin_count = std::min(info.spin_count, 10);
    const auto key = vx::crypto::OfficeKey::unlock(info, QStringLiteral("password"));
    if (!key) return 0;
    QByteArray plain;
    vx::crypto::decrypt_package(*key, bytes, &plain, &message);
    std::uint8_t page[4096] = {};
    key->decrypt_block(1, page, sizeof page);
    return 0;
}
