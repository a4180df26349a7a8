#pragma once
// A streaming XML pass over the parts of an .xlsx package, fed in slices as they are
// inflated: nothing of a part is kept beyond what its handler keeps. Names are handed out
// as (namespace, local name); attribute values as UTF-8. A pass that only needs local
// names (the large sheet parts) can leave namespaces unresolved, which is much cheaper:
// every resolved name carries its namespace's whole URI.
//
// Workbook packages never carry a document type declaration, and an internal subset is
// where entity expansion bombs live: a part that declares one is refused at once.

#include <QString>

#include <memory>
#include <string_view>

namespace vx::wb {

class XmlStream;

class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    // attrs: name, value, name, value, ..., nullptr (names as "namespace\x01local",
    // "prefix:local" or "local"; see local_name()). `ns` is empty when namespaces are
    // left unresolved.
    virtual void start(std::string_view ns, std::string_view local, const char** attrs) = 0;
    virtual void end(std::string_view /*ns*/, std::string_view /*local*/) {}
    // Character data, in pieces; only called while wants_text() is true.
    virtual void text(const char* /*s*/, int /*len*/) {}
    virtual bool wants_text() const { return false; }

protected:
    // Ends the pass after the current callback: the handler has seen enough.
    void stop_parsing();

private:
    friend class XmlStream;
    XmlStream* stream_ = nullptr;
};

// The local part of an element or attribute name as the handler receives it.
std::string_view local_name(const char* name);
// The value of the attribute with this local name, or nullptr.
const char* attribute(const char** attrs, std::string_view local);

class XmlStream {
public:
    enum class Namespaces { Resolve, Ignore };
    explicit XmlStream(XmlHandler* handler, Namespaces namespaces = Namespaces::Resolve);
    ~XmlStream();
    XmlStream(const XmlStream&) = delete;
    XmlStream& operator=(const XmlStream&) = delete;

    // Feeds the next slice; `last` for the final one. False once the part is refused,
    // damaged, or stopped by the handler.
    bool feed(const char* data, qsizetype size, bool last);
    // Ends the pass after the current callback; feed() then gives false, with no error.
    void stop();
    bool stopped() const;
    // Why feed() failed: a declared DTD, or the parser's own account with its line.
    QString error() const;
    bool refused_dtd() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace vx::wb
