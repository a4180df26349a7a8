#pragma once
// Text as Jet stores it. Jet 4 keeps UTF-16LE, optionally in the "Unicode compression"
// scheme: a value that starts with FF FE continues one byte per character (high byte
// zero), and every 0x00 byte switches between that and two bytes per character. Jet 3
// keeps single- or double-byte text in the database's code page (header 0x3C).

#include "services/jet/byte_view.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QStringDecoder;

namespace vx::jet {

QString decode_utf16le(ByteView bytes);
// UTF-16LE or the compressed form, told apart by the FF FE marker.
QString decode_jet4_text(ByteView bytes);

// Decoder for one Windows code page; 936 (GBK) decodes as GB18030, its superset.
class CodePageText {
public:
    explicit CodePageText(int code_page);
    ~CodePageText();
    CodePageText(const CodePageText&) = delete;
    CodePageText& operator=(const CodePageText&) = delete;

    QString decode(ByteView bytes) const;
    QString decode(const QByteArray& bytes) const { return decode(ByteView(bytes)); }
    // The ICU name used for the code page, e.g. "windows-1252", "GB18030".
    static QByteArray codec_name(int code_page);
    // The code page of a Jet 3 file: the header's, or when that is 0, the one that goes
    // with the file's sort order (a Chinese sort order means GBK).
    static int jet3_code_page(int header_code_page, std::uint16_t sort_lcid);

private:
    QByteArray name_;
    bool latin1_ = false;
};

} // namespace vx::jet
