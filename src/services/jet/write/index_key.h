#pragma once
// Index key bytes as Jet 4 stores them: one flag byte per column, then the value in a
// form whose unsigned byte order is the sort order. Text uses the General (legacy) order
// of locale 1033, version 0, built from the character tables in general_legacy_codes.inc.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace vx::jet::write {

// Flag byte of a NULL column value in an ascending key.
constexpr char kNullKeyFlag = 0x00;

// Appends flag and key of a text value. Only the first 255 characters count and trailing
// spaces are ignored. Returns false (appending nothing) when the text holds a character
// outside the Basic Multilingual Plane, which this sort order cannot place.
bool append_text_key(QByteArray& out, const QString& text, bool ascending = true);

void append_int_key(QByteArray& out, std::int64_t value, int width, bool ascending = true);
void append_byte_key(QByteArray& out, std::uint8_t value, bool ascending = true);
void append_double_key(QByteArray& out, double value, bool ascending = true);
void append_single_key(QByteArray& out, float value, bool ascending = true);
void append_null_key(QByteArray& out, bool ascending = true);

} // namespace vx::jet::write
