#pragma once
// A small XML tokenizer for the large parts of an .xlsx package (sheets, shared strings):
// UTF-8 only, namespaces left unresolved, and several times faster than a general parser
// on these parts, which are nearly all tags and short texts. It checks what the reader
// relies on (tags nest and close, entities are known, the document is complete) and
// refuses a document type declaration like XmlStream does.

#include "xml_stream.h"

#include <QString>

#include <string>
#include <vector>

namespace vx::wb {

class XmlScanner {
public:
    enum class Result { Ok, Stopped, Failed };

    explicit XmlScanner(XmlHandler* handler) : handler_(handler) {}
    Result feed(const char* data, qsizetype size, bool last);
    void stop() { stopped_ = true; }
    QString error() const { return error_; }
    bool refused_dtd() const { return dtd_; }

private:
    // Handles the markup or text at buf_[at..]; the index after it, or -1 when it needs
    // bytes not fed yet (or failed: error_ set).
    qsizetype step(qsizetype at, bool last);
    qsizetype tag(qsizetype at);
    qsizetype end_tag(qsizetype at);
    qsizetype text(qsizetype at, bool last);
    char* decode(char* p, char* end);
    bool fail(const QString& why);
    qsizetype refuse(const QString& why); // fail(), as step()'s -1

    XmlHandler* handler_;
    std::string buf_;
    std::vector<std::string> open_;  // names of the elements open, outermost first
    std::vector<char*> spans_;       // where a tag's attributes lie in buf_
    std::vector<const char*> attrs_; // into buf_, for the handler
    bool started_ = false;
    bool seen_root_ = false;
    bool stopped_ = false;
    bool dtd_ = false;
    QString error_;
};

} // namespace vx::wb
