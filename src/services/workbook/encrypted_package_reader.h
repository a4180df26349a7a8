#pragma once
// Workbooks saved with a password to open (.xlsx and its relatives): a compound file
// whose EncryptionInfo stream describes the encryption and whose EncryptedPackage stream
// holds the encrypted zip package. Excel's own password for workbooks that are only
// write-protected is tried first, then the one in the read scope; the package it unlocks
// is read as an .xlsx file.

#include "reader_result.h"

#include <QByteArray>

#include <optional>

namespace vx::wb {

// Nullopt when `file` is no encrypted package (an .xls workbook, or a damaged compound
// file that the .xls reader reports).
std::optional<ReadResult> read_encrypted_package(const QByteArray& file, Workbook* book,
                                                 const ReadScope& scope);

} // namespace vx::wb
