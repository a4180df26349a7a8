/*
 * Handles Office-style encrypted database pages. unlock_office_pages reads the length-prefixed
 * encryption description from the header page, parses it, and derives a key from the password.
 * decrypt_office_pages then uses that key to decrypt, in place, every page after the first.
 * Decryption needs the key that unlock returns, so unlock must succeed first.
 */
#include "services/jet/office_pages.h"

#include "services/crypto/encryption_info.h"

namespace vx::jet {

namespace {
constexpr qsizetype kDescriptionOffset = 0x299;
}

std::optional<crypto::OfficeKey> unlock_office_pages(QByteArrayView header_page,
                                                     const QString& password, LoadError* error,
                                                     QString* message) {
    // The lambda writes through error and message without checking them, so both pointers must be
    // valid.
    auto fail = [&](LoadError e, const QString& m) {
        *error = e;
        *message = m;
        return std::nullopt;
    };
    if (header_page.size() < kDescriptionOffset + 2)
        return fail(LoadError::Damaged, QStringLiteral("the header page is cut short"));
    // The description is preceded by a two-byte little-endian length.
    const auto length = qsizetype(std::uint8_t(header_page[kDescriptionOffset]) |
                                  std::uint8_t(header_page[kDescriptionOffset + 1]) << 8);
    // The bounds are checked before slicing, so the slice never reaches past the header page.
    if (kDescriptionOffset + 2 + length > header_page.size())
        return fail(LoadError::Damaged,
                    QStringLiteral("the encryption description runs past the header page"));

    crypto::EncryptionInfo info;
    QString why;
    switch (crypto::parse_encryption_info(header_page.sliced(kDescriptionOffset + 2, length), &info,
                                          &why)) {
    case crypto::InfoStatus::Ok:
        break;
    case crypto::InfoStatus::Unsupported:
        return fail(LoadError::Encrypted,
                    QStringLiteral("the database is encrypted in a way this reader cannot read: %1")
                        .arg(why));
    case crypto::InfoStatus::Damaged:
        return fail(
            LoadError::Damaged,
            QStringLiteral("the database's encryption description is damaged: %1").arg(why));
    }
    // Access never encrypts without a password.
    if (password.isEmpty())
        return fail(LoadError::WrongPassword,
                    QStringLiteral("the database is encrypted with a password"));
    auto key = crypto::OfficeKey::unlock(info, password);
    // Any failure of unlock to produce a key is reported as a wrong password.
    if (!key) return fail(LoadError::WrongPassword, QStringLiteral("wrong password"));
    return key;
}

bool decrypt_office_pages(const crypto::OfficeKey& key, std::uint32_t database_key,
                          std::uint8_t* data, std::uint32_t page_count, int page_size) {
    // Page 0, the header, is left as it is. Each later page p is decrypted with the database key
    // XORed with p. The first block that fails stops the loop and returns false, and the pages
    // already done stay decrypted.
    for (std::uint32_t p = 1; p < page_count; ++p)
        if (!key.decrypt_block(database_key ^ p, data + std::size_t(p) * std::size_t(page_size),
                               std::size_t(page_size)))
            return false;
    return true;
}

} // namespace vx::jet
