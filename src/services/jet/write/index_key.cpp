/*
 * Encodes column values as index key bytes whose unsigned byte order is the sort order, each after
 * a flag byte of 0x7F (ascending) or 0x80 (descending). Text keys come from per-character records
 * in a table decoded once from the embedded base64 blob, and each record's class decides which key
 * parts (inline, extra, kana, unprintable) a character feeds. Numeric keys are written big-endian
 * with bits flipped so signed and floating values order correctly, and descending keys complement
 * the bytes after the flag.
 */
#include "services/jet/write/index_key.h"

#include <cstring>
#include <vector>

namespace vx::jet::write {
namespace {

#include "services/jet/write/general_legacy_codes.inc"

enum CodeClass : std::uint8_t {
    Ignored = 0,
    Simple = 1,
    International = 2,
    Unprintable = 3,
    Modifier = 4,
    Kana = 5,
};

// Offsets of each code unit's record inside the decoded table.
struct CodeTable {
    QByteArray blob;
    std::vector<std::uint32_t> offset; // 65536 entries

    // Records vary in length, so the constructor walks all 65536 in order and stores where each
    // starts. A record is a class byte followed by one length-prefixed field (Simple,
    // Unprintable), two such fields (International), two fields plus a flag byte (Kana), one byte
    // (Modifier), or nothing (Ignored or an unknown class).
    CodeTable() {
        blob = QByteArray::fromBase64(QByteArray(kGeneralLegacyCodesBase64));
        Q_ASSERT(blob.size() == kGeneralLegacyCodesSize);
        offset.resize(0x10000);
        std::uint32_t pos = 0;
        const auto* b = reinterpret_cast<const unsigned char*>(blob.constData());
        for (std::uint32_t cu = 0; cu < 0x10000; ++cu) {
            offset[cu] = pos;
            switch (b[pos++]) {
            case Simple:
            case Unprintable:
                pos += 1 + b[pos];
                break;
            case International:
                pos += 1 + b[pos];
                pos += 1 + b[pos];
                break;
            case Modifier:
                pos += 1;
                break;
            case Kana:
                pos += 1 + b[pos];
                pos += 1 + b[pos];
                pos += 1;
                break;
            default:
                break;
            }
        }
    }
};

// The table is built on the first call and never changed afterwards, so pointers into its blob
// stay valid for the rest of the program.
const CodeTable& code_table() {
    static const CodeTable table; // thread-safe static init
    return table;
}

// One character's codes, viewed inside the table.
struct CharCodes {
    std::uint8_t cls = Ignored;
    const char* inline_bytes = nullptr;
    int inline_len = 0;
    const char* extra_bytes = nullptr;
    int extra_len = 0;
    const char* unprintable_bytes = nullptr;
    int unprintable_len = 0;
    std::uint8_t modifier = 0;
    std::uint8_t kana_flag = 0;
};

// Reads the fields in the same order the constructor skips them. Fields the class lacks stay null
// or zero, so callers test lengths rather than the class.
CharCodes lookup(char16_t cu) {
    const CodeTable& t = code_table();
    const char* p = t.blob.constData() + t.offset[cu];
    CharCodes c;
    c.cls = std::uint8_t(*p++);
    auto take = [&p](const char** bytes, int* len) {
        *len = std::uint8_t(*p++);
        *bytes = p;
        p += *len;
    };
    switch (c.cls) {
    case Simple:
        take(&c.inline_bytes, &c.inline_len);
        break;
    case Unprintable:
        take(&c.unprintable_bytes, &c.unprintable_len);
        break;
    case International:
        take(&c.inline_bytes, &c.inline_len);
        take(&c.extra_bytes, &c.extra_len);
        break;
    case Modifier:
        c.modifier = std::uint8_t(*p);
        break;
    case Kana:
        take(&c.inline_bytes, &c.inline_len);
        take(&c.extra_bytes, &c.extra_len);
        c.kana_flag = std::uint8_t(*p);
        break;
    default:
        break;
    }
    return c;
}

// Used to cut padding from the end of a key part; for example, extra bytes 0x41 0x02 0x02 trimmed
// over [0, 2] leave 0x41.
void trim_trailing(QByteArray& b, char lo, char hi) {
    qsizetype n = b.size();
    while (n > 0 && b[n - 1] >= lo && b[n - 1] <= hi)
        --n;
    b.truncate(n);
}

void invert(QByteArray& b, qsizetype from) {
    for (qsizetype i = from; i < b.size(); ++i)
        b[i] = char(~b[i]);
}

} // namespace

bool append_text_key(QByteArray& out, const QString& text, bool ascending) {
    qsizetype len = std::min<qsizetype>(text.size(), 255);
    while (len > 0 && text[len - 1] == QLatin1Char(' '))
        --len;
    // These checks run before anything is appended, so a false return leaves out unchanged.
    for (qsizetype i = 0; i < len; ++i)
        if (text[i].isSurrogate()) return false;

    out.append(ascending ? char(0x7F) : char(0x80));
    const qsizetype start = out.size();

    // The key has up to four parts: the inline codes, accent ("extra") codes per character
    // position, two-bit kana flags, and the positions of characters that sort as nothing.
    QByteArray extra;
    bool extra_started = false;
    int extra_chars = 0; // character positions the extra codes cover so far
    int extra_lead = 0;  // a modifier that arrived before any extra code
    QByteArray unprintable;
    QByteArray kana;
    int position = 0; // counts characters that produced inline codes

    for (qsizetype i = 0; i < len; ++i) {
        const CharCodes c = lookup(text[i].unicode());
        // here is this character's position among the characters with inline codes, taken before
        // its own code is counted.
        const int here = position;
        if (c.inline_len > 0) {
            out.append(c.inline_bytes, c.inline_len);
            ++position;
        }
        if (c.cls == Simple || c.cls == Ignored) continue;

        if (c.extra_len > 0 || c.modifier != 0) {
            extra_started = true;
            // Extra codes are positional: characters without one get a 0x02 placeholder. If the
            // character at position 2 is the first with an extra code, two 0x02 bytes go in before
            // its code.
            if (extra_chars < here) {
                extra.append(here - extra_chars, char(0x02));
                extra_chars = here;
            }
            if (c.extra_len > 0) {
                extra.append(c.extra_bytes, c.extra_len);
                ++extra_chars;
            } else if (!extra.isEmpty()) {
                extra[extra.size() - 1] = char(std::uint8_t(extra.back()) + c.modifier);
            } else {
                // This branch runs only while the extra part is still empty. extra_lead marks that
                // this byte covers no character position.
                extra.append(char(c.modifier));
                extra_lead = 1;
            }
        }
        if (c.unprintable_len > 0) {
            int pos = here;
            // Once extra codes exist, the position counts extra-part bytes plus the characters not
            // yet covered, less any standalone modifier byte.
            if (extra_started) pos = int(extra.size()) + (here - extra_chars) - extra_lead;
            // Each entry is a big-endian word with its top bit set, then 0x06, then the codes. For
            // example, pos 2 gives 7 + 8 = 15, so the entry starts 0x80 0x0F 0x06.
            const int word = (7 + 4 * pos) | 0x8000;
            unprintable.append(char((word >> 8) & 0xFF));
            unprintable.append(char(word & 0xFF));
            unprintable.append(char(0x06));
            unprintable.append(c.unprintable_bytes, c.unprintable_len);
        }
        if (c.kana_flag != 0) kana.append(char(c.kana_flag));
    }
    out.append(char(0x01));

    // If every extra byte is 0x00 to 0x02, the whole extra part disappears.
    trim_trailing(extra, 0, 2);
    const bool has_kana = !kana.isEmpty();
    const bool has_unprintable = !unprintable.isEmpty();
    if (!extra.isEmpty()) out.append(extra);
    if (has_kana || has_unprintable) {
        out.append(char(0x01));
        out.append(char(0x01));
        if (has_kana) {
            trim_trailing(kana, 3, 3);
            // Three two-bit flags per byte under the marker bits 10xxxxxx.
            std::uint8_t cur = 0x80;
            int n = 0;
            for (char f : kana) {
                // The first flag goes in bits 5 to 4, the second in bits 3 to 2 and the third in
                // bits 1 to 0. Flags 1, 2, 3 pack as 0x80 | 0x10 | 0x08 | 0x03 = 0x9B.
                cur |= std::uint8_t(std::uint8_t(f) << ((2 - n) * 2));
                if (++n == 3) {
                    out.append(char(cur));
                    cur = 0x80;
                    n = 0;
                }
            }
            if (n > 0) out.append(char(cur));
            out.append("\xFF\x02\x80\xFF\x80", 5);
            if (has_unprintable) out.append(char(0xFF));
        }
        if (has_unprintable) {
            out.append(char(0x01));
            out.append(unprintable);
        }
    }
    // The 0x00 added before inverting becomes 0xFF. The final 0x00 below is appended after the
    // inversion, so it stays 0x00 in both orders.
    if (!ascending) {
        out.append(char(0x00));
        invert(out, start);
    }
    out.append(char(0x00));
    return true;
}

void append_int_key(QByteArray& out, std::int64_t value, int width, bool ascending) {
    out.append(ascending ? char(0x7F) : char(0x80));
    const qsizetype start = out.size();
    for (int i = width - 1; i >= 0; --i)
        out.append(char((std::uint64_t(value) >> (8 * i)) & 0xFF));
    // Flipping the top bit makes two's-complement order match unsigned order. With width 4, -1
    // becomes 7F FF FF FF and 0 becomes 80 00 00 00. Only the low width bytes of value are kept.
    out[start] = char(out[start] ^ 0x80);
    if (!ascending) invert(out, start);
}

void append_byte_key(QByteArray& out, std::uint8_t value, bool ascending) {
    out.append(ascending ? char(0x7F) : char(0x80));
    out.append(char(ascending ? value : std::uint8_t(~value)));
}

namespace {
void append_float_bits(QByteArray& out, std::uint64_t bits, int width, bool ascending) {
    out.append(ascending ? char(0x7F) : char(0x80));
    const qsizetype start = out.size();
    for (int i = width - 1; i >= 0; --i)
        out.append(char((bits >> (8 * i)) & 0xFF));
    // Negative values are fully complemented so that larger magnitudes sort lower, while others
    // only get the sign bit set. As doubles, 1.0 (3F F0 00…) becomes BF F0 00… and -1.0 (BF F0
    // 00…) becomes 40 0F FF…, which sorts below it.
    if (std::uint8_t(out[start]) & 0x80)
        invert(out, start);
    else
        out[start] = char(out[start] ^ 0x80);
    if (!ascending) invert(out, start);
}
} // namespace

void append_double_key(QByteArray& out, double value, bool ascending) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    append_float_bits(out, bits, 8, ascending);
}

void append_single_key(QByteArray& out, float value, bool ascending) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    append_float_bits(out, bits, 4, ascending);
}

// A null has no value bytes, only this flag byte.
void append_null_key(QByteArray& out, bool ascending) {
    out.append(ascending ? kNullKeyFlag : char(0xFF));
}

} // namespace vx::jet::write
