#pragma once
// The EncryptedPackage stream of an encrypted Office package: a little-endian 64-bit
// length of the plain package, then the package encrypted in 4096-byte segments (agile:
// each segment with its own IV, the segment number being its block key; standard: one
// AES-ECB run). The agile integrity check, when the file carries one, is an HMAC of the
// whole stream as stored.

#include "services/crypto/office_key.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace vx::crypto {

inline constexpr int kPackageSegmentSize = 4096;

// The plain package; false with `message` when the stream is cut short or fails its
// integrity check.
bool decrypt_package(const OfficeKey& key, QByteArrayView stream, QByteArray* plain,
                     QString* message);

} // namespace vx::crypto
