#include "xml_scanner.h"

#include <array>
#include <charconv>
#include <cstring>

namespace vx::wb {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The characters that end a name, and '<', which cannot stand in a tag: one look-up
// per character of the markup.
constexpr std::array<bool, 256> kNameStop = [] {
    std::array<bool, 256> t{};
    for (const unsigned char c : {' ', '\t', '\n', '\r', '>', '/', '=', '<'})
        t[c] = true;
    return t;
}();

bool ends_name(char c) {
    return kNameStop[static_cast<unsigned char>(c)];
}

// `c` as UTF-8 at `out`; the end of what was written.
char* put_utf8(char* out, char32_t c) {
    if (c < 0x80) {
        *out++ = char(c);
    } else if (c < 0x800) {
        *out++ = char(0xC0 | (c >> 6));
        *out++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    } else {
        *out++ = char(0xF0 | (c >> 18));
        *out++ = char(0x80 | ((c >> 12) & 0x3F));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    return out;
}

} // namespace

bool XmlScanner::fail(const QString& why) {
    if (error_.isEmpty()) error_ = why;
    return false;
}

qsizetype XmlScanner::refuse(const QString& why) {
    fail(why);
    return -1;
}

// Character and entity references in [p, end) resolved where they stand: a reference is
// never shorter than what it stands for, so the text only shrinks. The new end, or null
// for an unknown reference.
char* XmlScanner::decode(char* p, char* end) {
    char* amp = static_cast<char*>(std::memchr(p, '&', size_t(end - p)));
    if (!amp) return end;
    char* out = amp;
    p = amp;
    while (p < end) {
        if (*p != '&') {
            *out++ = *p++;
            continue;
        }
        const char* semi = static_cast<const char*>(std::memchr(p, ';', size_t(end - p)));
        if (!semi) return fail(QStringLiteral("an entity reference is not closed")), nullptr;
        const std::string_view name(p + 1, size_t(semi - p - 1));
        if (name == "lt")
            *out++ = '<';
        else if (name == "gt")
            *out++ = '>';
        else if (name == "amp")
            *out++ = '&';
        else if (name == "quot")
            *out++ = '"';
        else if (name == "apos")
            *out++ = '\'';
        else if (name.size() >= 2 && name[0] == '#') {
            const bool hex = name[1] == 'x';
            const char* digits = name.data() + (hex ? 2 : 1);
            unsigned code = 0;
            const auto [stop, ec] =
                std::from_chars(digits, name.data() + name.size(), code, hex ? 16 : 10);
            if (ec != std::errc() || stop != name.data() + name.size() || code == 0 ||
                code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return fail(QStringLiteral("a character reference names no character")), nullptr;
            out = put_utf8(out, char32_t(code));
        } else {
            fail(QStringLiteral("undefined entity &%1;")
                     .arg(QString::fromUtf8(name.data(), qsizetype(name.size()))));
            return nullptr;
        }
        p = const_cast<char*>(semi) + 1;
    }
    return out;
}

qsizetype XmlScanner::text(qsizetype at, bool last) {
    char* begin = buf_.data() + at;
    char* end = buf_.data() + buf_.size();
    char* lt = static_cast<char*>(std::memchr(begin, '<', size_t(end - begin)));
    char* stop = lt ? lt : end;
    if (!lt && !last) {
        // Keep an entity cut by the slice's end for the next slice.
        char* amp = static_cast<char*>(std::memchr(begin, '&', size_t(end - begin)));
        while (amp) {
            char* semi = static_cast<char*>(std::memchr(amp, ';', size_t(end - amp)));
            if (!semi) {
                stop = amp;
                break;
            }
            amp = static_cast<char*>(std::memchr(semi, '&', size_t(end - semi)));
        }
        if (stop == begin) return -1;
    }
    if (open_.empty()) {
        for (const char* p = begin; p < stop; ++p)
            if (!is_space(*p)) return refuse(QStringLiteral("text outside the root element"));
    } else if (handler_->wants_text() && stop > begin) {
        // The text is consumed here, so it is decoded where it lies.
        const char* decoded_end = decode(begin, stop);
        if (!decoded_end) return -1;
        if (decoded_end > begin) handler_->text(begin, int(decoded_end - begin));
    }
    return at + (stop - begin);
}

qsizetype XmlScanner::end_tag(qsizetype at) {
    const char* begin = buf_.data() + at;
    const char* end = buf_.data() + buf_.size();
    const char* name = begin + 2;
    // Nearly always the tag closes the element open, with nothing after its name.
    if (!open_.empty()) {
        const std::string& open = open_.back();
        if (size_t(end - name) > open.size() && name[open.size()] == '>' &&
            std::memcmp(name, open.data(), open.size()) == 0) {
            const qsizetype next = at + 2 + qsizetype(open.size()) + 1;
            handler_->end({}, local_name(open.c_str()));
            open_.pop_back();
            return next;
        }
    }
    const char* gt = static_cast<const char*>(std::memchr(begin, '>', size_t(end - begin)));
    if (!gt) return -1;
    const char* name_end = name;
    while (name_end < gt && !is_space(*name_end))
        ++name_end;
    for (const char* p = name_end; p < gt; ++p)
        if (!is_space(*p)) return refuse(QStringLiteral("a closing tag is malformed"));
    const std::string_view closing(name, size_t(name_end - name));
    if (open_.empty() || open_.back() != closing)
        return refuse(QStringLiteral("mismatched tag </%1>")
                          .arg(QString::fromUtf8(name, qsizetype(name_end - name))));
    const std::string& n = open_.back();
    handler_->end({}, local_name(n.c_str()));
    open_.pop_back();
    return at + (gt - begin) + 1;
}

qsizetype XmlScanner::tag(qsizetype at) {
    char* const begin = buf_.data() + at;
    const char* const end = buf_.data() + buf_.size();
    // One pass finds the name, the attributes and the tag's end; nothing is changed
    // until the whole tag is here, since a tag cut by the slice's end is read again.
    char* p = begin + 1;
    char* const name = p;
    while (p < end && !ends_name(*p)) {
        if (*p == '<') return refuse(QStringLiteral("'<' inside a tag"));
        ++p;
    }
    if (p == end) return -1;
    char* const name_end = p;
    if (name_end == name) return refuse(QStringLiteral("a tag without a name"));
    spans_.clear(); // name end, value, value end, per attribute
    bool empty = false;
    while (true) {
        while (p < end && is_space(*p))
            ++p;
        if (p == end) return -1;
        if (*p == '>') break;
        if (*p == '/') {
            if (p + 1 == end) return -1;
            if (p[1] != '>') return refuse(QStringLiteral("an attribute is malformed"));
            empty = true;
            ++p;
            break;
        }
        char* const an = p;
        while (p < end && !ends_name(*p)) {
            if (*p == '<') return refuse(QStringLiteral("'<' inside a tag"));
            ++p;
        }
        char* const an_end = p;
        while (p < end && is_space(*p))
            ++p;
        if (p == end) return -1;
        if (an == an_end || *p != '=') return refuse(QStringLiteral("an attribute is malformed"));
        ++p;
        while (p < end && is_space(*p))
            ++p;
        if (p == end) return -1;
        if (*p != '"' && *p != '\'')
            return refuse(QStringLiteral("an attribute value is not quoted"));
        char* const v = p + 1;
        char* const v_end = static_cast<char*>(std::memchr(v, *p, size_t(end - v)));
        if (!v_end) return -1;
        spans_.push_back(an);
        spans_.push_back(an_end);
        spans_.push_back(v);
        spans_.push_back(v_end);
        p = v_end + 1;
    }
    char* const gt = p;
    if (open_.empty() && seen_root_) return refuse(QStringLiteral("junk after the root element"));
    // The tag is consumed here, so names and values are decoded and ended with a NUL
    // where they lie.
    attrs_.clear();
    for (size_t i = 0; i < spans_.size(); i += 4) {
        char* const decoded_end = decode(spans_[i + 2], spans_[i + 3]);
        if (!decoded_end) return -1;
        *spans_[i + 1] = '\0';
        *decoded_end = '\0';
        attrs_.push_back(spans_[i]);
        attrs_.push_back(spans_[i + 2]);
    }
    attrs_.push_back(nullptr);
    seen_root_ = true;
    open_.emplace_back(name, size_t(name_end - name));
    *name_end = '\0';
    const std::string_view local = local_name(name);
    handler_->start({}, local, attrs_.data());
    if (empty && !stopped_) {
        handler_->end({}, local_name(open_.back().c_str()));
        open_.pop_back();
    }
    return at + (gt - begin) + 1;
}

qsizetype XmlScanner::step(qsizetype at, bool last) {
    const char* p = buf_.data() + at;
    const qsizetype left = qsizetype(buf_.size()) - at;
    if (*p != '<') return text(at, last);
    if (left < 2) return -1;
    if (p[1] == '/') return end_tag(at);
    if (p[1] == '?') { // the XML declaration or a processing instruction
        const size_t close = buf_.find("?>", size_t(at) + 2);
        return close == std::string::npos ? -1 : qsizetype(close) + 2;
    }
    if (p[1] == '!') {
        if (left < 4) return -1;
        if (std::memcmp(p, "<!--", 4) == 0) {
            const size_t close = buf_.find("-->", size_t(at) + 4);
            return close == std::string::npos ? -1 : qsizetype(close) + 3;
        }
        if (left < 9) return last ? refuse(QStringLiteral("unknown markup <!")) : -1;
        if (std::memcmp(p, "<![CDATA[", 9) == 0) {
            const size_t close = buf_.find("]]>", size_t(at) + 9);
            if (close == std::string::npos) return -1;
            if (open_.empty()) return refuse(QStringLiteral("text outside the root element"));
            if (handler_->wants_text() && close > size_t(at) + 9)
                handler_->text(p + 9, int(close - size_t(at) - 9));
            return qsizetype(close) + 3;
        }
        if (std::memcmp(p, "<!DOCTYPE", 9) == 0) {
            dtd_ = true;
            return refuse(QStringLiteral("it declares a document type (DTD), which workbooks "
                                         "never need; refused"));
        }
        return refuse(QStringLiteral("unknown markup <!"));
    }
    return tag(at);
}

XmlScanner::Result XmlScanner::feed(const char* data, qsizetype size, bool last) {
    if (!error_.isEmpty()) return Result::Failed;
    if (stopped_) return Result::Stopped;
    buf_.append(data, size_t(size));
    if (!started_) {
        if (buf_.size() < 3 && !last) return Result::Ok;
        if (buf_.compare(0, 3, "\xEF\xBB\xBF") == 0) buf_.erase(0, 3); // a byte order mark
        started_ = true;
    }
    qsizetype at = 0;
    while (at < qsizetype(buf_.size())) {
        const qsizetype next = step(at, last);
        if (!error_.isEmpty()) return Result::Failed;
        if (next < 0) break; // needs the next slice
        at = next;
        if (stopped_) return Result::Stopped;
    }
    buf_.erase(0, size_t(at));
    // Texts go out as they come; only a tag, comment or CDATA section waits here whole, and
    // none of a workbook comes near this (a cell holds 32,767 characters). Rescanning a
    // waiting token per slice stays cheap below it.
    if (buf_.size() > (size_t(4) << 20)) {
        fail(QStringLiteral("a tag or text run is too long"));
        return Result::Failed;
    }
    if (last) {
        if (!buf_.empty() || !open_.empty() || !seen_root_) {
            fail(QStringLiteral("the part is cut short"));
            return Result::Failed;
        }
    }
    return Result::Ok;
}

} // namespace vx::wb
