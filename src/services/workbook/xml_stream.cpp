#include "xml_stream.h"

#include <expat.h>

#include <cstring>

namespace vx::wb {

namespace {

constexpr char kNamespaceSeparator = '\x01';

} // namespace

std::string_view local_name(const char* name) {
    const char* sep = std::strrchr(name, kNamespaceSeparator);
    return sep ? std::string_view(sep + 1) : std::string_view(name);
}

const char* attribute(const char** attrs, std::string_view local) {
    for (; attrs && attrs[0]; attrs += 2)
        if (local_name(attrs[0]) == local) return attrs[1];
    return nullptr;
}

void XmlHandler::stop_parsing() {
    if (stream_) stream_->stop();
}

struct XmlStream::Impl {
    XML_Parser parser = nullptr;
    XmlHandler* handler = nullptr;
    bool dtd = false;
    bool stopped = false;
    QString error;

    static void split(const char* name, std::string_view* ns, std::string_view* local) {
        const char* sep = std::strrchr(name, kNamespaceSeparator);
        if (sep) {
            *ns = std::string_view(name, size_t(sep - name));
            *local = std::string_view(sep + 1);
        } else {
            *ns = {};
            *local = std::string_view(name);
        }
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
        if (d->handler->wants_text()) d->handler->text(s, len);
    }
    static void on_doctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        auto* d = static_cast<Impl*>(self);
        d->dtd = true;
        XML_StopParser(d->parser, XML_FALSE);
    }
};

XmlStream::XmlStream(XmlHandler* handler) : d(std::make_unique<Impl>()) {
    d->handler = handler;
    handler->stream_ = this;
    d->parser = XML_ParserCreateNS(nullptr, kNamespaceSeparator);
    XML_SetUserData(d->parser, d.get());
    XML_SetElementHandler(d->parser, &Impl::on_start, &Impl::on_end);
    XML_SetCharacterDataHandler(d->parser, &Impl::on_text);
    XML_SetStartDoctypeDeclHandler(d->parser, &Impl::on_doctype);
    // No external entity is ever fetched, and parameter entities are never read.
    XML_SetParamEntityParsing(d->parser, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlStream::~XmlStream() {
    if (d->handler->stream_ == this) d->handler->stream_ = nullptr;
    if (d->parser) XML_ParserFree(d->parser);
}

bool XmlStream::feed(const char* data, qsizetype size, bool last) {
    if (d->dtd || d->stopped || !d->error.isEmpty()) return false;
    if (!d->parser) {
        d->error = QStringLiteral("cannot start an XML parser");
        return false;
    }
    // Slices stay well below 2 GB; expat takes an int.
    while (size > 0 || last) {
        const int take = int(std::min<qsizetype>(size, 1 << 30));
        const bool final_slice = last && take == size;
        const XML_Status rc = XML_Parse(d->parser, data, take, final_slice ? XML_TRUE : XML_FALSE);
        if (rc != XML_STATUS_OK) {
            if (d->dtd) {
                d->error = QStringLiteral("it declares a document type (DTD), which workbooks "
                                          "never need; refused");
            } else if (XML_GetErrorCode(d->parser) == XML_ERROR_ABORTED) {
                d->stopped = true;
            } else {
                d->error = QStringLiteral("%1 at line %2")
                               .arg(QString::fromUtf8(
                                        XML_ErrorString(XML_GetErrorCode(d->parser))))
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

void XmlStream::stop() {
    if (!d->stopped && d->parser) XML_StopParser(d->parser, XML_FALSE);
}

bool XmlStream::stopped() const { return d->stopped; }
QString XmlStream::error() const { return d->error; }
bool XmlStream::refused_dtd() const { return d->dtd; }

} // namespace vx::wb
