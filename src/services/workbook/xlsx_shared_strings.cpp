/*
 * Reads <si> items from the shared strings part with namespaces ignored, so elements match by
 * local name. Each item's text gathers through StringItem, which tracks <t> and skips <rPh>
 * phonetic runs by depth. The handler asks for character data only inside such a <t>. Items are
 * appended in order, and parsing stops once `wanted` are held, so a header read parses only the
 * front of the part.
 */
#include "xlsx_shared_strings.h"

namespace vx::wb::xlsx {

namespace {

// Each _xHHHH_ becomes the one UTF-16 unit with that hex value, so "a_x000D_b" gives "a\rb"; four
// characters that are not hex leave the sequence as it is.
QString decode_escapes(QString s) {
    qsizetype at = s.indexOf(u"_x");
    while (at >= 0) {
        bool ok = false;
        // The seven characters "_x", four digits and "_" must all be inside the string.
        if (at + 7 <= s.size() && s[at + 6] == u'_') {
            const uint code = QStringView(s).mid(at + 2, 4).toUInt(&ok, 16);
            if (ok) s.replace(at, 7, QChar(char16_t(code)));
        }
        at = s.indexOf(u"_x", at + 1);
    }
    return s;
}

class SharedStringsHandler : public XmlHandler {
public:
    SharedStringsHandler(std::vector<QString>* out, qsizetype wanted)
        : out_(out), wanted_(wanted) {}
    void start(std::string_view, std::string_view local, const char**) override {
        if (local == "si") {
            in_si_ = true;
            // Cleared for each item, so no text carries over from the one before.
            item_ = {};
        } else if (in_si_) {
            item_.start(local);
        }
    }
    void end(std::string_view, std::string_view local) override {
        if (local == "si") {
            in_si_ = false;
            out_->push_back(item_text(item_.text));
            // With wanted -1 the whole part is read.
            if (wanted_ >= 0 && qsizetype(out_->size()) >= wanted_) stop_parsing();
        } else if (in_si_) {
            item_.end(local);
        }
    }
    bool wants_text() const override { return in_si_ && item_.in_t; }
    void text(const char* s, int len) override { item_.text.append(s, size_t(len)); }

private:
    std::vector<QString>* out_;
    qsizetype wanted_;
    bool in_si_ = false;
    StringItem item_;
};

} // namespace

// Nested phonetic runs are counted, so a <t> inside any of them is not collected.
void StringItem::start(std::string_view local) {
    if (local == "rPh")
        ++phonetic;
    else if (local == "t" && phonetic == 0)
        in_t = true;
}

void StringItem::end(std::string_view local) {
    if (local == "rPh" && phonetic > 0)
        --phonetic;
    else if (local == "t")
        in_t = false;
}

QString item_text(std::string_view utf8) {
    QString q = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    // The escape search runs only when the bytes hold "_x".
    return utf8.find("_x") != std::string_view::npos ? decode_escapes(std::move(q)) : q;
}

QString read_shared_strings(const ZipArchive& zip, const QString& path, qsizetype wanted,
                            std::vector<QString>* out) {
    SharedStringsHandler handler(out, wanted);
    return parse_part(zip, path, &handler, XmlStream::Namespaces::Ignore);
}

} // namespace vx::wb::xlsx
