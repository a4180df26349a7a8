#pragma once
// Memo and OLE values. The row holds a 12-byte reference:
//   u32 length | flags   low 30 bits the length; 0x80000000 = the bytes follow inline,
//                        0x40000000 = the whole value is one LVAL row, 0 = a chain
//   u32 row pointer      of that LVAL row or of the chain's first row
//   u32 0
//   [inline bytes]
// A chain row starts with the row pointer of the next chunk (0 at the end), then data.
// LVAL rows sit on data pages whose owner field reads "LVAL".

#include "services/jet/page_file.h"

namespace vx::jet {

// The value's bytes. Throws FormatError for a reference that leads outside the file, a
// chain that loops or ends before the stated length.
QByteArray read_long_value(const PageFile& file, ByteView reference);

} // namespace vx::jet
