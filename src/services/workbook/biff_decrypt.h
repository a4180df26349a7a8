#pragma once
// Workbook streams that Excel encrypted with a password to open: a FILEPASS record in the
// workbook globals says how, and every record after it is encrypted by XOR obfuscation
// (BIFF5 and BIFF8), RC4 or RC4 CryptoAPI (BIFF8). The stream is decrypted whole into a
// plain copy before it is parsed, so the record parser never sees encrypted bytes.

#include "reader_result.h"

#include <QByteArray>
#include <QString>

namespace vx::wb {

// Excel encrypts a workbook that is only protected against changes ("read-only
// recommended" or a password to modify) under this fixed password, so that it opens
// without asking. It is part of the file format, not a secret: a reader tries it first.
inline const QString kWriteProtectPassword = QStringLiteral("VelvetSweatshop");

// The stream position of the FILEPASS record in the workbook globals (the records from
// the first BOF to its EOF), or -1 when the workbook is not encrypted.
qsizetype find_filepass(const QByteArray& stream);

// Decrypts `stream`, whose FILEPASS record starts at `filepass_at`, into *plain: record
// headers, the records that Excel leaves clear and the FILEPASS record itself stay as
// they are. `biff` is 5 or 8. The write-protection password is tried first, then
// `password`. Errors: PasswordNeeded when `password` is empty and the first try failed,
// WrongPassword when `password` fails too, Protected for a scheme not read here,
// Damaged for a FILEPASS record too short for its scheme.
ReadResult decrypt_workbook_stream(const QByteArray& stream, qsizetype filepass_at, int biff,
                                   const QString& password, QByteArray* plain);

} // namespace vx::wb
