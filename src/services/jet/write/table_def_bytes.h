#pragma once
// Turning a table definition (the model in services/jet/table_def.h) back into TDEF bytes:
// the definition stream and the chain of pages it is cut into.

#include "services/jet/table_def.h"
#include "services/jet/write/byte_io.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace vx::jet::write {

// The definition stream of a TDEF chain (first page whole, the others from byte 8).
QByteArray read_definition_stream(const std::vector<const char*>& pages);
// Parses a Jet 4 definition stream, columns in storage order; false and a message when it
// is damaged.
bool parse_table_def(const QByteArray& stream, TableDef* out, QString* error);
// Encodes the definition as a stream; `stream_length` is written at offset 8.
QByteArray encode_table_def(const TableDef& def);
// Cuts a stream into TDEF pages (next-page pointers filled from `pages`, whose size must
// equal tdef_page_count(stream)).
int tdef_page_count(const QByteArray& stream);
std::vector<QByteArray> split_tdef_pages(const QByteArray& stream,
                                         const std::vector<std::uint32_t>& pages);

} // namespace vx::jet::write
