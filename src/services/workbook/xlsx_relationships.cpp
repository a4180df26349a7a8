/*
 * Parses relationship parts and turns their targets into zip member names. parse_part is the
 * common route for streaming any part. It feeds the member chunk by chunk to an XmlStream, capping
 * the part at 1 GiB. It returns zip errors as they come and prefixes XML errors with the part's
 * path.
 */
#include "xlsx_relationships.h"

#include <QStringList>

namespace vx::wb::xlsx {

namespace {

// 2^30 bytes, 1 GiB.
constexpr qsizetype kMaxPartSize = qsizetype(1) << 30;

class RelationshipsHandler : public XmlHandler {
public:
    explicit RelationshipsHandler(Relationships* out) : out_(out) {}
    void start(std::string_view, std::string_view local, const char** attrs) override {
        if (local != "Relationship") return;
        // A missing attribute becomes a null QString; a repeated Id replaces the earlier entry.
        out_->insert(text(attribute(attrs, "Id")),
                     {text(attribute(attrs, "Type")), text(attribute(attrs, "Target"))});
    }

private:
    static QString text(const char* s) { return s ? QString::fromUtf8(s) : QString(); }
    Relationships* out_;
};

} // namespace

QString folder_of(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    // "xl/workbook.xml" gives "xl/"; "workbook.xml" gives "".
    return slash < 0 ? QString() : path.left(slash + 1);
}

QString resolve(const QString& base_folder, const QString& target) {
    // Base "xl/" and target "../media/a.png" give "xl/../media/a.png", then "media/a.png"; a ".."
    // at the root is dropped, and empty and "." segments are removed.
    QString path = target.startsWith(u'/') ? target.mid(1) : base_folder + target;
    QStringList out;
    for (const QString& part : path.split(u'/')) {
        if (part == u"..") {
            if (!out.isEmpty()) out.removeLast();
        } else if (!part.isEmpty() && part != u".") {
            out << part;
        }
    }
    return out.join(u'/');
}

QString rels_path_of(const QString& part) {
    // "xl/workbook.xml" becomes "xl/" + "_rels/" + "workbook.xml" + ".rels".
    return folder_of(part) + QStringLiteral("_rels/") + part.mid(folder_of(part).size()) +
           QStringLiteral(".rels");
}

QString parse_part(const ZipArchive& zip, const QString& path, XmlHandler* handler,
                   XmlStream::Namespaces namespaces) {
    XmlStream xml(handler, namespaces);
    QString error;
    const bool read = zip.stream(
        path, kMaxPartSize,
        [&](const char* data, qsizetype size, bool last) { return xml.feed(data, size, last); },
        &error);
    if (!read) return error;
    if (!xml.error().isEmpty()) return QStringLiteral("%1: %2").arg(path, xml.error());
    return {};
}

QString read_relationships(const ZipArchive& zip, const QString& path, Relationships* out) {
    // An absent part counts as success with no relationships.
    if (!zip.contains(path)) return {};
    RelationshipsHandler handler(out);
    return parse_part(zip, path, &handler);
}

} // namespace vx::wb::xlsx
