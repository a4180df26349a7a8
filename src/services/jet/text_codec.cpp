/*
 * Turns Jet's stored text into QString: plain UTF-16LE, the Jet 4 compressed form, and Jet 3
 * code-page bytes through a Qt string decoder named after the Windows code page. decode_jet4_text
 * falls back to plain UTF-16LE when the FF FE marker is absent. CodePageText fixes its codec name
 * at construction, and switches every later decode to Latin-1 when Qt cannot open that codec;
 * jet3_code_page chooses the code page to build it with.
 */
#include "services/jet/text_codec.h"

#include <QStringDecoder>

#include <string>

namespace vx::jet {

QString decode_utf16le(ByteView bytes) {
    QString out;
    // An odd trailing byte is dropped: 5 bytes give 2 characters.
    const std::size_t n = bytes.size() / 2;
    out.resize(static_cast<qsizetype>(n));
    auto* d = reinterpret_cast<char16_t*>(out.data());
    const std::uint8_t* p = bytes.data();
    for (std::size_t i = 0; i < n; ++i)
        d[i] = char16_t(p[2 * i] | (p[2 * i + 1] << 8));
    return out;
}

QString decode_jet4_text(ByteView bytes) {
    const std::uint8_t* p = bytes.data();
    const std::size_t n = bytes.size();
    if (n < 2 || p[0] != 0xFF || p[1] != 0xFE) return decode_utf16le(bytes);
    // Every character takes at least one byte, so the bytes after the marker bound the
    // length: characters go into a scratch buffer that big, and the string is made once at
    // its exact size.
    thread_local std::u16string scratch;
    // The buffer only grows, and being per thread it is never shared between threads decoding at
    // once.
    if (scratch.size() < n) scratch.resize(n);
    char16_t* const begin = scratch.data();
    char16_t* d = begin;
    bool compressed = true;
    std::size_t i = 2;
    while (i < n) {
        // Example: FF FE 41 42 00 43 01 gives 'A', 'B', then after the switch the pair 43 01 as
        // U+0143.
        if (p[i] == 0) {
            compressed = !compressed;
            ++i;
        } else if (compressed) {
            *d++ = char16_t(p[i]);
            ++i;
        } else {
            if (i + 1 >= n) break; // a lone byte at the end carries no character
            *d++ = char16_t(p[i] | (p[i + 1] << 8));
            i += 2;
        }
    }
    return QString(reinterpret_cast<const QChar*>(begin), d - begin);
}

QByteArray CodePageText::codec_name(int code_page) {
    switch (code_page) {
    case 936:
    case 54936:
        return "GB18030";
    case 932:
        return "Shift_JIS";
    case 949:
        return "windows-949";
    case 950:
        return "Big5";
    case 874:
        return "windows-874";
    case 1250:
    case 1251:
    case 1252:
    case 1253:
    case 1254:
    case 1255:
    case 1256:
    case 1257:
    case 1258:
        return "windows-" + QByteArray::number(code_page);
    default:
        // Any code page not listed, including 0, falls back to windows-1252.
        return "windows-1252";
    }
}

int CodePageText::jet3_code_page(int header_code_page, std::uint16_t sort_lcid) {
    if (header_code_page != 0) return header_code_page;
    // Example: 0x0804 masks to 0x04, is not one of the three listed, so gives 936.
    switch (sort_lcid & 0x3FF) { // primary language
    case 0x04:
        return (sort_lcid == 0x0404 || sort_lcid == 0x0C04 || sort_lcid == 0x1404) ? 950 : 936;
    case 0x11:
        return 932;
    case 0x12:
        return 949;
    default:
        return 1252;
    }
}

CodePageText::CodePageText(int code_page) : name_(codec_name(code_page)) {
    QStringDecoder probe(name_.constData());
    if (!probe.isValid()) latin1_ = true; // no ICU: keep bytes readable rather than fail
}

CodePageText::~CodePageText() = default;

QString CodePageText::decode(ByteView bytes) const {
    const auto* c = reinterpret_cast<const char*>(bytes.data());
    const auto n = static_cast<qsizetype>(bytes.size());
    bool ascii = true;
    for (qsizetype i = 0; i < n && ascii; ++i)
        ascii = static_cast<unsigned char>(c[i]) < 0x80;
    // Input with no byte at or above 0x80 skips building a decoder and is read as Latin-1.
    if (ascii || latin1_) return QString::fromLatin1(c, n);
    // A decoder made per call keeps decode const and carries no state from one value to the next.
    QStringDecoder dec(name_.constData());
    return dec.decode(QByteArrayView(c, n));
}

} // namespace vx::jet
