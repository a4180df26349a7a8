/*
 * Runs one XML part through either the in-house XmlScanner or expat, and hands element starts,
 * ends and wanted text to an XmlHandler. The backend is picked once, on the first slice that has
 * bytes or on the final slice. The scanner is used only when namespaces are ignored and the part
 * looks like UTF-8; expat handles everything else. The constructor links the handler back to the
 * stream so that stop_parsing() reaches stop(), and the destructor undoes that link. After a DTD,
 * a stop or a recorded error, feed() refuses all input, and error() and refused_dtd() report which
 * of these happened.
 */
#include "xml_stream.h"

#include "xml_scanner.h"

#include <expat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace vx::wb {

namespace {

// Joins the namespace URI and the local name in the names expat reports in Resolve mode; this
// control byte cannot occur in an XML 1.0 name, so splitting on it is unambiguous.
constexpr char kNamespaceSeparator = '\x01';

} // namespace

// Takes the text after the last separator or colon: "x:row" gives "row" and "uri\x01c" gives "c".
// A name with neither comes back whole.
std::string_view local_name(const char* name) {
    // A local name holds neither the separator nor a colon; a namespace or prefix may.
    const char* local = name;
    const char* p = name;
    for (; *p; ++p)
        if (*p == kNamespaceSeparator || *p == ':') local = p + 1;
    return std::string_view(local, size_t(p - local));
}

// Walks the null-terminated name/value pairs, and a null attrs array yields nullptr. When two
// attributes share a local name under different prefixes, the first one listed wins.
const char* attribute(const char** attrs, std::string_view local) {
    for (; attrs && attrs[0]; attrs += 2)
        if (local_name(attrs[0]) == local) return attrs[1];
    return nullptr;
}

// Does nothing when no stream is attached, for example after that stream was destroyed.
void XmlHandler::stop_parsing() {
    if (stream_) stream_->stop();
}

namespace {

// Whether a part can go through our own tokenizer: UTF-8, as Excel and every other
// producer writes them. Anything else (UTF-16, another declared encoding) goes to expat.
bool is_utf8_part(const char* data, qsizetype size) {
    // A UTF-16 byte-order mark, or a zero byte in either of the first two positions (UTF-16 or
    // UTF-32 without a mark), rules the scanner out.
    if (size >= 2 &&
        ((quint8(data[0]) == 0xFF && quint8(data[1]) == 0xFE) ||
         (quint8(data[0]) == 0xFE && quint8(data[1]) == 0xFF) || data[0] == 0 || data[1] == 0))
        return false;
    const std::string_view head(data, size_t(std::min<qsizetype>(size, 256)));
    // Only the first 256 bytes are examined. A part that does not start with an XML declaration (a
    // UTF-8 BOM may precede it) is taken as UTF-8, the XML default.
    if (head.rfind("<?xml", 0) != 0 && head.rfind("\xEF\xBB\xBF<?xml", 0) != 0) return true;
    const size_t decl_end = head.find("?>");
    // The declaration is lower-cased so that "UTF-8" and "utf-8" compare alike: encoding="UTF-8"
    // yields "utf-8" and is accepted, while encoding="windows-1252" sends the part to expat.
    std::string decl(head.substr(0, decl_end));
    for (char& c : decl)
        c = char(std::tolower(quint8(c)));
    const size_t enc = decl.find("encoding");
    // A missing encoding means UTF-8, but only if the declaration closes within the 256-byte head;
    // otherwise expat decides.
    if (enc == std::string::npos) return decl_end != std::string_view::npos;
    const size_t quote = decl.find_first_of("\"'", enc);
    if (quote == std::string::npos) return false;
    // Takes the five characters after the quote, which is enough for "utf-8"; "utf8" is matched on
    // its first four.
    const std::string_view value = std::string_view(decl).substr(quote + 1, 5);
    return value == "utf-8" || value.substr(0, 4) == "utf8";
}

} // namespace

struct XmlStream::Impl {
    XML_Parser parser = nullptr;
    bool ignore_namespaces = false;
    bool decided = false;
    std::unique_ptr<XmlScanner> scanner;
    XmlHandler* handler = nullptr;
    bool dtd = false;
    bool stopped = false;
    QString error;

    // For "uri\x01c" the local part starts at offset 4 and the byte before it is the separator, so
    // ns is "uri". For "x:row" the byte before is a colon, so ns stays empty.
    static void split(const char* name, std::string_view* ns, std::string_view* local) {
        *local = local_name(name);
        const size_t before = size_t(local->data() - name);
        *ns = before > 0 && name[before - 1] == kNamespaceSeparator
                  ? std::string_view(name, before - 1)
                  : std::string_view();
    }
    static void on_start(void* self, const XML_Char* name, const XML_Char** attrs) {
        auto* d = static_cast<Impl*>(self);
        std::string_view ns, local;
        split(name, &ns, &local);
        d->handler->start(ns, local, attrs);
    }
    static void on_end(void* self, const XML_Char* name) {
        auto* d = static_cast<Impl*>(self);
        std::string_view ns, local;
        split(name, &ns, &local);
        d->handler->end(ns, local);
    }
    static void on_text(void* self, const XML_Char* s, int len) {
        auto* d = static_cast<Impl*>(self);
        // wants_text() is asked again for each piece, so a handler can switch text on and off
        // between elements.
        if (d->handler->wants_text()) d->handler->text(s, len);
    }
    // Any DOCTYPE stops expat at once; feed() then sees the flag and reports a refusal rather than
    // a handler stop.
    static void on_doctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        auto* d = static_cast<Impl*>(self);
        d->dtd = true;
        XML_StopParser(d->parser, XML_FALSE);
    }
};

XmlStream::XmlStream(XmlHandler* handler, Namespaces namespaces) : d(std::make_unique<Impl>()) {
    d->handler = handler;
    d->ignore_namespaces = namespaces == Namespaces::Ignore;
    // Lets stop_parsing() on the handler reach this stream.
    handler->stream_ = this;
    d->parser = namespaces == Namespaces::Resolve ? XML_ParserCreateNS(nullptr, kNamespaceSeparator)
                                                  : XML_ParserCreate(nullptr);
    XML_SetUserData(d->parser, d.get());
    XML_SetElementHandler(d->parser, &Impl::on_start, &Impl::on_end);
    XML_SetCharacterDataHandler(d->parser, &Impl::on_text);
    XML_SetStartDoctypeDeclHandler(d->parser, &Impl::on_doctype);
    // No external entity is ever fetched, and parameter entities are never read.
    XML_SetParamEntityParsing(d->parser, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlStream::~XmlStream() {
    // Clears the link only while it still points here, so a handler since attached to another
    // stream stays attached.
    if (d->handler->stream_ == this) d->handler->stream_ = nullptr;
    if (d->parser) XML_ParserFree(d->parser);
}

bool XmlStream::feed(const char* data, qsizetype size, bool last) {
    if (d->dtd || d->stopped || !d->error.isEmpty()) return false;
    // An empty non-final slice gives nothing to sniff, so the choice waits for the next one.
    if (!d->decided && (size > 0 || last)) {
        d->decided = true;
        if (d->ignore_namespaces && is_utf8_part(data, size))
            d->scanner = std::make_unique<XmlScanner>(d->handler);
    }
    if (d->scanner) {
        switch (d->scanner->feed(data, size, last)) {
        case XmlScanner::Result::Ok:
            return true;
        case XmlScanner::Result::Stopped:
            d->stopped = true;
            return false;
        case XmlScanner::Result::Failed:
            // A scanner failure may be a refused DTD; both the flag and the message are copied so
            // that refused_dtd() and error() match the expat path.
            d->dtd = d->scanner->refused_dtd();
            d->error = d->scanner->error();
            return false;
        }
    }
    if (!d->parser) {
        d->error = QStringLiteral("cannot start an XML parser");
        return false;
    }
    // Slices stay well below 2 GB; expat takes an int.
    while (size > 0 || last) {
        // Each call takes at most 2^30 bytes, and only the slice that uses up the rest of a last
        // feed is marked final. A 3 GB final feed runs as three 1 GB calls with the third marked
        // final; an empty final feed makes one zero-length final call that finishes the document.
        const int take = int(std::min<qsizetype>(size, 1 << 30));
        const bool final_slice = last && take == size;
        const XML_Status rc = XML_Parse(d->parser, data, take, final_slice ? XML_TRUE : XML_FALSE);
        if (rc != XML_STATUS_OK) {
            // The DTD flag is tested before the error code because the XML_StopParser call in
            // on_doctype also surfaces as an aborted parse, the same code a handler stop produces.
            if (d->dtd) {
                d->error = QStringLiteral("it declares a document type (DTD), which workbooks "
                                          "never need; refused");
            } else if (XML_GetErrorCode(d->parser) == XML_ERROR_ABORTED) {
                d->stopped = true;
            } else {
                d->error = QStringLiteral("%1 at line %2")
                               .arg(QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(d->parser))))
                               .arg(XML_GetCurrentLineNumber(d->parser));
            }
            return false;
        }
        data += take;
        size -= take;
        if (final_slice) break;
    }
    return true;
}

// With expat, a stop after the pass has already stopped is skipped. The stopped flag itself is set
// by feed() when it sees the abort.
void XmlStream::stop() {
    if (d->scanner)
        d->scanner->stop();
    else if (!d->stopped && d->parser)
        XML_StopParser(d->parser, XML_FALSE);
}

bool XmlStream::stopped() const {
    return d->stopped;
}
QString XmlStream::error() const {
    return d->error;
}
bool XmlStream::refused_dtd() const {
    return d->dtd;
}

} // namespace vx::wb
