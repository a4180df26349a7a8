#pragma once
// Builds the empty database from its parts: the header, the global usage map, the four
// system tables with their catalog rows, access-control rows and catalog indexes.

#include <QByteArray>

namespace vx::jet::write {

constexpr int kEmptyDatabaseUsedPages = 16;
constexpr int kEmptyDatabasePages = 26; // the rest are free pages, room to grow

QByteArray build_empty_database();

// The header page's masked region, XORed in place (the same call masks and unmasks).
void apply_header_mask(char* page0);

} // namespace vx::jet::write
