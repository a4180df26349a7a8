#pragma once
// The pages of an Access 2007+ database encrypted with its password. The header page
// stays plain and describes the encryption at 0x299 (u16 length, then the same structure
// as an Office file's EncryptionInfo); every other page n is one block of that scheme,
// with the database key XOR n as its block key.

#include "services/crypto/office_key.h"
#include "services/jet/page_file.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace vx::jet {

// The key `password` unlocks; nullopt with `error` = Encrypted for a scheme this reader
// does not know, Damaged for a description that does not hold together, WrongPassword
// for any other password, the empty one included.
std::optional<crypto::OfficeKey> unlock_office_pages(QByteArrayView header_page,
                                                     const QString& password, LoadError* error,
                                                     QString* message);

// Decrypts pages 1.. in place; `data` holds `page_count` whole pages.
bool decrypt_office_pages(const crypto::OfficeKey& key, std::uint32_t database_key,
                          std::uint8_t* data, std::uint32_t page_count, int page_size);

} // namespace vx::jet
