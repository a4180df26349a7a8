#include "biff_reader.h"
#include "biff_records.h"

#include "biff_decrypt.h"
#include "byte_reader.h"
#include "compound_file.h"
#include "number_format.h"

#include <QHash>
#include <QStringDecoder>

#include <cmath>
#include <memory>
#include <vector>

namespace vx::wb {

namespace {

using namespace biff;

bool is_bof(quint16 type) {
    return type == kBof || type == kBof4 || type == kBof3 || type == kBof2;
}

struct Record {
    quint16 type = 0;
    const char* data = nullptr;
    qsizetype size = 0;
    ByteReader reader() const { return ByteReader(data, size); }
};

// Walks the records of a stream. A record whose length runs past the end of the stream
// ends the walk, as if the stream ended before it.
class RecordCursor {
public:
    // `budget`, when given, is shared by the cursors of one file and caps the bytes they
    // walk together: sheets whose records overlap cannot make reading quadratic.
    RecordCursor(const QByteArray& stream, qsizetype start, qsizetype* budget = nullptr)
        : s_(stream), pos_(start), budget_(budget) {}
    bool next(Record* r) {
        if (pos_ < 0 || pos_ + 4 > s_.size()) return false;
        if (budget_ && (*budget_ -= 4 + ByteReader(s_.constData() + pos_, 4).u16(2)) < 0)
            return false;
        ByteReader h(s_.constData() + pos_, 4);
        const quint16 len = h.u16(2);
        if (pos_ + 4 + len > s_.size()) return false;
        r->type = h.u16(0);
        r->data = s_.constData() + pos_ + 4;
        r->size = len;
        pos_ += 4 + len;
        return true;
    }
    quint16 peek_type() const {
        if (pos_ + 4 > s_.size()) return 0;
        return ByteReader(s_.constData() + pos_, 4).u16(0);
    }

    bool over_budget() const { return budget_ && *budget_ < 0; }

private:
    const QByteArray& s_;
    qsizetype pos_;
    qsizetype* budget_;
};

// Reads a record and the CONTINUE records after it as one sequence of bytes. Characters
// of a string cut at a record boundary go on after a fresh flag byte that says whether
// they are 8-bit or 16-bit.
class SegmentReader {
public:
    void add(const char* p, qsizetype n) { segs_.push_back({p, n}); }
    bool done() {
        while (seg_ < segs_.size() && pos_ == segs_[seg_].n)
            next_segment();
        return seg_ >= segs_.size();
    }
    bool u8(quint8* v) {
        if (done()) return false;
        *v = quint8(segs_[seg_].p[pos_++]);
        return true;
    }
    bool u16(quint16* v) {
        if (seg_ < segs_.size() && segs_[seg_].n - pos_ >= 2) { // not cut by a boundary
            *v = ByteReader(segs_[seg_].p + pos_, 2).u16(0);
            pos_ += 2;
            return true;
        }
        quint8 a, b;
        if (!u8(&a) || !u8(&b)) return false;
        *v = quint16(a | b << 8);
        return true;
    }
    bool u32(quint32* v) {
        quint16 a, b;
        if (!u16(&a) || !u16(&b)) return false;
        *v = quint32(a) | quint32(b) << 16;
        return true;
    }
    bool skip(quint64 n) {
        while (n > 0) {
            if (done()) return false;
            const quint64 take = std::min<quint64>(n, quint64(segs_[seg_].n - pos_));
            pos_ += qsizetype(take);
            n -= take;
        }
        return true;
    }
    // Reads `count` characters into `out`, which has room for them. False when the bytes
    // end first; *read says how many came.
    bool chars(qsizetype count, bool high, char16_t* out, qsizetype* read) {
        qsizetype got = 0;
        while (got < count) {
            if (pos_ == segs_[seg_].n) {
                if (!next_segment()) break;
                if (pos_ == segs_[seg_].n) continue;
                high = segs_[seg_].p[pos_++] & 1;
            }
            const qsizetype avail = segs_[seg_].n - pos_;
            const qsizetype take = std::min<qsizetype>(count - got, high ? avail / 2 : avail);
            if (take == 0) {
                if (avail > 0) break; // half a 16-bit character at a boundary
                continue;
            }
            const char* p = segs_[seg_].p + pos_;
            if (high) {
                std::memcpy(out + got, p, size_t(take) * 2);
                pos_ += take * 2;
            } else {
                for (qsizetype i = 0; i < take; ++i)
                    out[got + i] = char16_t(quint8(p[i]));
                pos_ += take;
            }
            got += take;
        }
        *read = got;
        return got == count;
    }

private:
    struct Seg {
        const char* p;
        qsizetype n;
    };
    bool next_segment() {
        if (seg_ >= segs_.size()) return false;
        ++seg_;
        pos_ = 0;
        return seg_ < segs_.size();
    }
    std::vector<Seg> segs_;
    size_t seg_ = 0;
    qsizetype pos_ = 0;
};

// Reads one rich, extended string (the SST's string layout, also STRING in BIFF8).
bool read_rich_string(SegmentReader& r, QString* out) {
    quint16 cch;
    quint8 flags;
    if (!r.u16(&cch) || !r.u8(&flags)) return false;
    quint16 runs = 0;
    quint32 ext = 0;
    if ((flags & 0x08) && !r.u16(&runs)) return false;
    if ((flags & 0x04) && !r.u32(&ext)) return false;
    // The text goes straight into a string of its length; one cut short keeps what came.
    QString text(cch, Qt::Uninitialized);
    qsizetype read = 0;
    const bool whole = r.chars(cch, flags & 0x01, reinterpret_cast<char16_t*>(text.data()), &read);
    text.truncate(read);
    *out = std::move(text);
    if (!whole) return false;
    // A tail that runs off the end only loses formatting, never the text.
    r.skip(quint64(runs) * 4 + ext);
    return true;
}

const char* codepage_name(int cp) {
    switch (cp) {
    case 437:
        return "IBM437";
    case 737:
        return "ibm-737";
    case 775:
        return "IBM775";
    case 850:
        return "IBM850";
    case 852:
        return "IBM852";
    case 855:
        return "IBM855";
    case 857:
        return "IBM857";
    case 860:
        return "IBM860";
    case 861:
        return "IBM861";
    case 862:
        return "IBM862";
    case 863:
        return "IBM863";
    case 864:
        return "IBM864";
    case 865:
        return "IBM865";
    case 866:
        return "IBM866";
    case 869:
        return "IBM869";
    case 874:
        return "windows-874";
    case 932:
        return "Shift_JIS";
    case 936:
        return "GBK";
    case 949:
        return "windows-949";
    case 950:
        return "Big5";
    case 1250:
        return "windows-1250";
    case 1251:
        return "windows-1251";
    case 1253:
        return "windows-1253";
    case 1254:
        return "windows-1254";
    case 1255:
        return "windows-1255";
    case 1256:
        return "windows-1256";
    case 1257:
        return "windows-1257";
    case 1258:
        return "windows-1258";
    case 10000:
    case 32768:
        return "macintosh";
    case 10007:
        return "x-mac-cyrillic";
    default:
        return "windows-1252";
    }
}

struct Globals {
    int biff = 8;
    bool decrypted = false; // read from the decrypted copy of the stream
    bool date1904 = false;
    std::unique_ptr<QStringDecoder> decoder; // 8-bit text of BIFF2-5
    QHash<int, QString> formats;
    int format_count = 0; // BIFF3/4 number formats by their order
    std::vector<quint16> xf_formats;
    std::vector<FormatKind> xf_kinds;
    std::vector<QString> xf_codes; // the format code of each XF, for elapsed times
    std::vector<QString> sst;
    struct SheetRef {
        QString name;
        QByteArray raw_name; // BIFF5: decoded once the code page is known
        quint32 offset;
        int type;
    };
    std::vector<SheetRef> sheets;

    void set_codepage(int cp) {
        if (cp == 1200) return; // BIFF8 text is Unicode whatever it says
        decoder = std::make_unique<QStringDecoder>(codepage_name(cp));
        if (!decoder->isValid()) decoder = std::make_unique<QStringDecoder>("windows-1252");
    }
    QString bytes_text(const char* p, qsizetype n) {
        if (!decoder) set_codepage(1252);
        if (!decoder->isValid()) return QString::fromLatin1(p, n);
        decoder->resetState();
        QString s = decoder->decode(QByteArrayView(p, n));
        return s;
    }
    // An 8-bit string of BIFF2-5 with a length of `len_bytes` bytes at `at`.
    QString short_text(const ByteReader& r, qsizetype at, int len_bytes, qsizetype* end = nullptr) {
        const qsizetype cch = len_bytes == 1 ? r.u8(at) : r.u16(at);
        at += len_bytes;
        const qsizetype n = std::clamp<qsizetype>(r.size() - at, 0, cch);
        if (end) *end = at + n;
        return n > 0 ? bytes_text(r.data() + at, n) : QString();
    }
    // A BIFF8 Unicode string with a character count of `len_bytes` bytes at `at`.
    QString unicode_text(const ByteReader& r, qsizetype at, int len_bytes) {
        QString s;
        unicode_text_into(r, at, len_bytes, &s);
        return s;
    }
    // The same into `out`, whose room is used again: cell texts are read one after
    // another through a single buffer.
    void unicode_text_into(const ByteReader& r, qsizetype at, int len_bytes, QString* out) {
        out->clear();
        const qsizetype cch = len_bytes == 1 ? r.u8(at) : r.u16(at);
        if (!r.has(at + len_bytes, 1)) return;
        const quint8 flags = r.u8(at + len_bytes);
        at += len_bytes + 1;
        if (flags & 0x08) at += 2;
        if (flags & 0x04) at += 4;
        if (at > r.size()) return;
        if (flags & 0x01) {
            const qsizetype n = std::min<qsizetype>(cch, (r.size() - at) / 2);
            out->resize(n);
            std::memcpy(out->data(), r.data() + at, size_t(n) * 2);
            return;
        }
        const qsizetype n = std::min<qsizetype>(cch, r.size() - at);
        out->resize(n);
        const auto* bytes = reinterpret_cast<const uchar*>(r.data() + at);
        char16_t* chars = reinterpret_cast<char16_t*>(out->data());
        for (qsizetype i = 0; i < n; ++i)
            chars[i] = bytes[i];
    }
    void text_into(const ByteReader& r, qsizetype at, int len_bytes, QString* out) {
        if (biff >= 8)
            unicode_text_into(r, at, len_bytes, out);
        else
            *out = short_text(r, at, len_bytes);
    }

    void finish_formats() {
        xf_kinds.resize(xf_formats.size());
        xf_codes.resize(xf_formats.size());
        for (size_t i = 0; i < xf_formats.size(); ++i) {
            const int id = xf_formats[i];
            auto it = formats.constFind(id);
            // A format record overrides the built-in meaning of its id.
            if (it != formats.cend()) {
                xf_kinds[i] = format_kind(*it);
                xf_codes[i] = *it;
            } else if (biff >= 5) {
                xf_kinds[i] = builtin_format_kind(id);
                xf_codes[i] = QStringLiteral("[h]:mm:ss"); // the one built-in elapsed format
            }
        }
    }
};

double rk_number(quint32 rk) {
    double v;
    if (rk & 0x02) {
        v = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    if (rk & 0x01) v /= 100;
    return v;
}

class SheetParser {
public:
    // `row_limit`: the cells of rows 0..row_limit-1 are read; -1 for all. With 0 only the
    // size the sheet states is read.
    SheetParser(Globals& g, Sheet& sheet, int row_limit = -1)
        : g_(g), sheet_(sheet), row_limit_(row_limit) {}

    void number(int row, int col, int xf, double v) {
        if (!std::isfinite(v)) { // Excel never stores these; only a damaged file has them
            put(row, col, vx::Value::text(error_text(0x24)));
            return;
        }
        const FormatKind kind = xf >= 0 && size_t(xf) < g_.xf_kinds.size() ? g_.xf_kinds[size_t(xf)]
                                                                           : FormatKind::Number;
        if (kind == FormatKind::DateTime) {
            if (auto dt = excel_serial_to_datetime(v, g_.date1904)) {
                put(row, col, vx::Value::datetime(*dt));
                return;
            }
        } else if (kind == FormatKind::Elapsed) {
            if (auto shown = elapsed_text(v, g_.xf_codes[size_t(xf)])) {
                put(row, col, vx::Value::text(*shown));
                return;
            }
        }
        put(row, col, vx::Value::real(v));
    }
    void put(int row, int col, vx::Value v) {
        if (wanted(row, col)) sheet_.set_cell(row, col, std::move(v));
    }
    // A text read into a buffer of ours: the sheet copies its characters.
    void put_text(int row, int col, QStringView text) {
        if (wanted(row, col)) sheet_.set_text(row, col, text);
    }
    // Whether a cell is stored; one past the rows asked for is only counted.
    bool wanted(int row, int col) {
        if (col >= kMaxColumns) return false;
        if (row_limit_ >= 0 && row >= row_limit_) {
            counted_rows_ = std::max(counted_rows_, row + 1);
            counted_columns_ = std::max(counted_columns_, col + 1);
            return false;
        }
        return true;
    }

    // Reads records from the sheet's BOF to its EOF. Embedded chart substreams (their own
    // BOF..EOF) are skipped.
    void run(RecordCursor& cur) {
        walk(cur);
        // No DIMENSIONS record: the size is what the walk saw.
        if (row_limit_ >= 0 && !stated_)
            sheet_.set_stated_size(std::max(counted_rows_, sheet_.row_count()),
                                   std::max(counted_columns_, sheet_.column_count()));
    }

private:
    void walk(RecordCursor& cur) {
        Record r;
        int depth = 0;
        int pending_row = -1, pending_col = -1; // a formula waiting for its STRING
        while (cur.next(&r)) {
            if (is_bof(r.type)) {
                ++depth;
                continue;
            }
            if (r.type == kEof) {
                if (--depth < 0) return;
                continue;
            }
            if (depth > 0) continue;
            const ByteReader d = r.reader();
            if (r.type == kDimensions) {
                // First row, last row + 1, first column, last column + 1; rows take four
                // bytes from BIFF8 on.
                const bool wide = g_.biff >= 8 && d.size() >= 14;
                const qint64 rows = wide ? qint64(d.u32(4)) : qint64(d.u16(2));
                const int columns = wide ? d.u16(10) : d.u16(6);
                if (row_limit_ >= 0) {
                    sheet_.set_stated_size(int(std::min<qint64>(rows, kMaxRows)), columns);
                    stated_ = true;
                }
                if (row_limit_ == 0) return;
                continue;
            }
            const int row = d.u16(0);
            const int col = d.u16(2);
            const int xf = d.u16(4);
            // Excel writes cells row by row: past the last wanted row nothing is left.
            if (row_limit_ > 0 && row >= row_limit_ && is_cell(r.type)) break;
            switch (r.type) {
            case kNumber:
                if (d.has(6, 8)) number(row, col, xf, d.f64(6));
                break;
            case kRk:
                if (d.has(6, 4)) number(row, col, xf, rk_number(d.u32(6)));
                break;
            case kMulRk: {
                const qsizetype n = (d.size() - 6) / 6;
                for (qsizetype i = 0; i < n; ++i)
                    number(row, col + int(i), d.u16(4 + 6 * i), rk_number(d.u32(6 + 6 * i)));
                break;
            }
            case kLabelSst:
                if (d.has(6, 4)) {
                    const quint32 idx = d.u32(6);
                    put(row, col, vx::Value::text(idx < g_.sst.size() ? g_.sst[idx] : QString()));
                }
                break;
            case kLabel:
            case kRString:
                if (d.has(6, 2)) {
                    g_.text_into(d, 6, 2, &text_);
                    put_text(row, col, text_);
                }
                break;
            case kBoolErr:
                if (d.has(6, 2)) {
                    const int v = d.u8(6);
                    put(row, col,
                        d.u8(7) ? vx::Value::text(error_text(v)) : vx::Value::boolean(v != 0));
                }
                break;
            case kFormula:
            case kFormula3:
            case kFormula4:
                if (!d.has(6, 8)) break;
                if (d.u16(12) != 0xFFFF) {
                    number(row, col, xf, d.f64(6));
                    break;
                }
                switch (d.u8(6)) {
                case 0: // a string, in the STRING record that follows
                    put(row, col, vx::Value::text(QString()));
                    pending_row = row;
                    pending_col = col;
                    continue;
                case 1:
                    put(row, col, vx::Value::boolean(d.u8(8) != 0));
                    break;
                case 2:
                    put(row, col, vx::Value::text(error_text(d.u8(8))));
                    break;
                default:
                    put(row, col, vx::Value::text(QString()));
                    break;
                }
                break;
            case kString:
                if (pending_row >= 0) {
                    if (g_.biff >= 8) {
                        SegmentReader sr;
                        sr.add(r.data, r.size);
                        while (cur.peek_type() == kContinue && cur.next(&r))
                            sr.add(r.data, r.size);
                        text_.clear(); // a string cut before its text reads as empty
                        read_rich_string(sr, &text_);
                    } else {
                        text_ = g_.short_text(d, 0, 2);
                    }
                    put_text(pending_row, pending_col, text_);
                }
                break;
            default:
                // SHRFMLA, ARRAY and TABLE may sit between a formula and its STRING.
                if (r.type == 0x04BC || r.type == 0x0221 || r.type == 0x0236) continue;
                break;
            }
            pending_row = pending_col = -1;
        }
    }

    static bool is_cell(quint16 type) {
        switch (type) {
        case kNumber:
        case kRk:
        case kMulRk:
        case kLabelSst:
        case kLabel:
        case kRString:
        case kBoolErr:
        case kFormula:
        case kFormula3:
        case kFormula4:
            return true;
        default:
            return false;
        }
    }
    Globals& g_;
    Sheet& sheet_;
    int row_limit_;
    bool stated_ = false;
    int counted_rows_ = 0;
    int counted_columns_ = 0;
    QString text_; // the last LABEL or STRING text, its room reused
};

// Reads the workbook globals; the cursor is placed after the first BOF.
ReadResult read_globals(const QByteArray& stream, RecordCursor& cur, Globals& g) {
    Record r;
    while (cur.next(&r)) {
        const ByteReader d = r.reader();
        switch (r.type) {
        case kEof:
            return {};
        case kFilePass:
            if (g.decrypted) break;
            return {OpenError::Protected,
                    QStringLiteral("the workbook is encrypted with a password")};
        case kCodePage:
            g.set_codepage(d.u16(0));
            break;
        case kDateMode:
            g.date1904 = d.u16(0) == 1;
            break;
        case kFormat:
            if (g.biff >= 8) {
                g.formats.insert(d.u16(0), g.unicode_text(d, 2, 2));
            } else if (g.biff == 5) {
                g.formats.insert(d.u16(0), g.short_text(d, 2, 1));
            } else { // BIFF4: two unused bytes, formats numbered by their order
                g.formats.insert(g.format_count++, g.short_text(d, 2, 1));
            }
            break;
        case kFormat3:
            g.formats.insert(g.format_count++, g.short_text(d, 0, 1));
            break;
        case kXf:
            g.xf_formats.push_back(d.u16(2));
            break;
        case kXf3:
        case kXf4:
            g.xf_formats.push_back(d.u8(1));
            break;
        case kBoundSheet: {
            Globals::SheetRef s;
            s.offset = d.u32(0);
            s.type = d.u8(5);
            if (g.biff >= 8) {
                s.name = g.unicode_text(d, 6, 1);
            } else {
                // CODEPAGE may come after the sheet list.
                s.raw_name = QByteArray(r.data + 7, std::clamp<qsizetype>(r.size - 7, 0, d.u8(6)));
            }
            g.sheets.push_back(s);
            break;
        }
        case kSst: {
            if (g.biff < 8) break;
            SegmentReader sr;
            sr.add(r.data, r.size);
            while (cur.peek_type() == kContinue && cur.next(&r))
                sr.add(r.data, r.size);
            quint32 total, unique;
            if (!sr.u32(&total) || !sr.u32(&unique)) break;
            g.sst.reserve(std::min<quint32>(unique, quint32(stream.size() / 3)));
            for (quint32 i = 0; i < unique && !sr.done(); ++i) {
                QString s;
                if (!read_rich_string(sr, &s)) break;
                g.sst.push_back(std::move(s));
            }
            break;
        }
        default:
            break;
        }
    }
    return {}; // a stream cut before the EOF keeps what it has
}

// `decrypted`: the stream is the plain copy of an encrypted one, FILEPASS record and all.
ReadResult read_workbook_stream(const QByteArray& stream, Workbook* book, const ReadScope& scope,
                                bool decrypted = false) {
    RecordCursor cur(stream, 0);
    Record bof;
    if (!cur.next(&bof) || bof.type != kBof) {
        return {OpenError::NotWorkbook,
                QStringLiteral("the workbook stream does not start with a BOF record")};
    }
    Globals g;
    g.biff = bof.reader().u16(0) >= 0x0600 ? 8 : 5;
    if (const qsizetype filepass = decrypted ? -1 : find_filepass(stream); filepass >= 0) {
        QByteArray plain;
        const ReadResult r =
            decrypt_workbook_stream(stream, filepass, g.biff, scope.password, &plain);
        if (r.error != OpenError::None) return r;
        return read_workbook_stream(plain, book, scope, true);
    }
    g.decrypted = decrypted;
    if (g.biff == 5) g.set_codepage(1252);
    if (ReadResult res = read_globals(stream, cur, g); res.error != OpenError::None) return res;
    g.finish_formats();
    for (Globals::SheetRef& ref : g.sheets)
        if (g.biff < 8) ref.name = g.bytes_text(ref.raw_name.constData(), ref.raw_name.size());
    // In a sound file every byte belongs to one substream at most.
    qsizetype budget = 2 * stream.size() + 4096;
    for (const Globals::SheetRef& ref : g.sheets) {
        if (ref.type != 0) continue; // macro sheets, charts and modules are no worksheets
        RecordCursor sc(stream, qsizetype(ref.offset), &budget);
        Record first;
        if (!sc.next(&first) || !is_bof(first.type)) {
            return {OpenError::Damaged,
                    QStringLiteral("the sheet \"%1\" cannot be found in the file").arg(ref.name)};
        }
        const quint16 kind = first.reader().u16(2);
        if (kind != 0x0010) continue; // a chart or macro sheet listed as a worksheet
        const bool wanted = scope.sheet < 0 || scope.sheet == book->sheet_count();
        Sheet& sheet = book->add_sheet(ref.name);
        SheetParser(g, sheet, wanted ? scope.rows : 0).run(sc);
        if (sc.over_budget()) {
            return {OpenError::Damaged,
                    QStringLiteral("the sheets of the workbook overlap in the file")};
        }
    }
    return {};
}

} // namespace

ReadResult read_xls(const QByteArray& file, Workbook* book, const ReadScope& scope) {
    CompoundFile cf;
    QString message;
    if (!cf.parse(file, &message)) {
        return {OpenError::Damaged, QStringLiteral("damaged .xls file: %1").arg(message)};
    }
    QString name;
    if (cf.has_stream(QStringLiteral("Workbook"))) {
        name = QStringLiteral("Workbook");
    } else if (cf.has_stream(QStringLiteral("Book"))) {
        name = QStringLiteral("Book");
    } else {
        return {OpenError::NotWorkbook,
                QStringLiteral("the file holds no workbook (it may be another Office document)")};
    }
    const auto stream = cf.read_stream(name, &message);
    if (!stream) return {OpenError::Damaged, QStringLiteral("damaged .xls file: %1").arg(message)};
    return read_workbook_stream(*stream, book, scope);
}

bool looks_like_bare_biff(const QByteArray& data) {
    const ByteReader r(data.constData(), data.size());
    const quint16 type = r.u16(0);
    const quint16 len = r.u16(2);
    return (type == kBof3 || type == kBof4 || type == kBof2 || type == kBof) && len >= 4 &&
           len <= 20 && data.size() >= 4 + len;
}

ReadResult read_bare_biff(const QByteArray& data, Workbook* book, const ReadScope& scope) {
    RecordCursor cur(data, 0);
    Record bof;
    cur.next(&bof);
    const ByteReader b = bof.reader();
    Globals g;
    switch (bof.type) {
    case kBof3:
        g.biff = 3;
        break;
    case kBof4:
        g.biff = 4;
        break;
    case kBof:
        g.biff = b.u16(0) >= 0x0600 ? 8 : 5;
        break;
    default:
        return {OpenError::NotWorkbook, QStringLiteral("Excel 2.x worksheets are not supported")};
    }
    if (g.biff >= 5) {
        // A bare workbook stream without its container.
        return read_workbook_stream(data, book, scope);
    }
    if (b.u16(2) != 0x0010) {
        return {OpenError::NotWorkbook,
                QStringLiteral("Excel 4 workbooks and chart or macro files are not supported")};
    }
    g.set_codepage(1252);
    // A BIFF3/4 worksheet file keeps its formats, XFs and cells in one stream: read it
    // twice, first for the formats, then for the cells.
    RecordCursor globals(data, 4 + bof.size);
    Record r;
    while (globals.next(&r)) {
        const ByteReader d = r.reader();
        if (r.type == kEof) break;
        if (r.type == kFilePass) {
            return {OpenError::Protected,
                    QStringLiteral("the workbook is encrypted with a password")};
        }
        if (r.type == kCodePage) g.set_codepage(d.u16(0));
        if (r.type == kDateMode) g.date1904 = d.u16(0) == 1;
        if (r.type == kFormat) g.formats.insert(g.format_count++, g.short_text(d, 2, 1));
        if (r.type == kFormat3) g.formats.insert(g.format_count++, g.short_text(d, 0, 1));
        if (r.type == kXf3 || r.type == kXf4) g.xf_formats.push_back(d.u8(1));
    }
    g.finish_formats();
    Sheet& sheet = book->add_sheet(QStringLiteral("Sheet1"));
    SheetParser(g, sheet, scope.sheet <= 0 ? scope.rows : 0).run(cur);
    return {};
}

} // namespace vx::wb
