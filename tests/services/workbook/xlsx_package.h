/*
 * Builds small .xlsx packages byte by byte so reader tests control the exact XML. XlsxParts holds
 * the parts of a one-sheet workbook. Its zip() adds a workbook relationship for each optional part
 * that is non-empty. stored_zip() then lays the parts out as an uncompressed zip archive, taking
 * each member's checksum from zip_crc32. sheet_xml and styles_with_format build the parts a test
 * usually replaces; a test sets the fields it cares about and calls zip() for the archive bytes.
 */
#pragma once
// Small .xlsx packages made in the test: stored (uncompressed) zip members, so that the
// XML a test writes is exactly what the reader sees.

#include <QByteArray>
#include <QList>
#include <QPair>

namespace vx::test {

// Bitwise reflected CRC-32 with polynomial 0xEDB88320, starting from all ones and inverted at the
// end, as zip headers expect; empty data gives 0.
inline quint32 zip_crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : data) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

using ZipMembers = QList<QPair<QByteArray, QByteArray>>; // name, content

// Each member goes out as a local header, its name and its raw content; a matching central
// directory entry records the header's offset, and the end record points at that directory. u16
// and u32 write little-endian fields.
inline QByteArray stored_zip(const ZipMembers& members) {
    auto u16 = [](quint32 v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); };
    auto u32 = [&](quint32 v) { return u16(v & 0xFFFF) + u16(v >> 16); };
    QByteArray out, dir;
    for (const auto& [name, content] : members) {
        const quint32 at = quint32(out.size());
        const quint32 crc = zip_crc32(content);
        // Version 20, no flags, method 0 (stored), zero time and date, then the checksum,
        // compressed and uncompressed sizes (equal, since nothing is compressed), name length and
        // no extra field; both headers repeat this run.
        const QByteArray common = u16(20) + u16(0) + u16(0) + u16(0) + u16(0) + u32(crc) +
                                  u32(quint32(content.size())) + u32(quint32(content.size())) +
                                  u16(quint32(name.size())) + u16(0);
        out += u32(0x04034B50) + common + name + content;
        dir +=
            u32(0x02014B50) + u16(20) + common + u16(0) + u16(0) + u16(0) + u32(0) + u32(at) + name;
    }
    const quint32 dir_at = quint32(out.size());
    out += dir;
    // End record: disk numbers 0, entry count on this disk and in total, directory size, directory
    // offset, no comment.
    out += u32(0x06054B50) + u16(0) + u16(0) + u16(quint32(members.size())) +
           u16(quint32(members.size())) + u32(quint32(dir.size())) + u32(dir_at) + u16(0);
    return out;
}

// The parts of a one-sheet workbook; a test replaces the ones it is about.
struct XlsxParts {
    // The sheet's r:id rId1 must match the rId1 that zip() points at worksheets/sheet1.xml.
    QByteArray workbook =
        "<?xml version=\"1.0\"?><workbook "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    // Left empty, styles and shared_strings are omitted from the package and from the
    // relationships.
    QByteArray styles;
    QByteArray shared_strings;
    QByteArray sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/"
                       "2006/main\"><sheetData/></worksheet>";
    QByteArray root_rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
        "2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";

    QByteArray zip() const {
        // Left unclosed so optional relationships can be appended; the closing tag is added when
        // the member is stored.
        QByteArray rels =
            "<Relationships "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
            "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
        ZipMembers m{{"_rels/.rels", root_rels},
                     {"xl/workbook.xml", workbook},
                     {"xl/worksheets/sheet1.xml", sheet}};
        // rId2 and rId3 are fixed ids, added only with their parts, so the reader never follows a
        // relationship to a missing member.
        if (!styles.isEmpty()) {
            rels += "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/"
                    "officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>";
            m.append({"xl/styles.xml", styles});
        }
        if (!shared_strings.isEmpty()) {
            rels += "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/"
                    "officeDocument/2006/relationships/sharedStrings\" "
                    "Target=\"sharedStrings.xml\"/>";
            m.append({"xl/sharedStrings.xml", shared_strings});
        }
        m.append({"xl/_rels/workbook.xml.rels", rels + "</Relationships>"});
        return stored_zip(m);
    }
};

// A worksheet part around `rows` (the <row> elements).
inline QByteArray sheet_xml(const QByteArray& rows, const QByteArray& before = {}) {
    // `before` goes between the worksheet start and sheetData, for elements that must precede the
    // rows.
    return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
           before + "<sheetData>" + rows + "</sheetData></worksheet>";
}

// A styles part whose cell format 1 has the number format `code` (as XML attribute text).
inline QByteArray styles_with_format(const QByteArray& code) {
    // Format 164 is a custom id; cellXfs index 0 keeps built-in format 0 and index 1 uses 164, so
    // a cell with s="1" gets `code`, which is inserted without escaping.
    return "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"" +
           code +
           "\"/></numFmts><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/>"
           "</cellXfs></styleSheet>";
}

} // namespace vx::test
