#include "xlsx_workbook_part.h"

namespace vx::wb::xlsx {

namespace {

// The spreadsheet namespace of transitional and of strict Office Open XML.
bool is_main_namespace(std::string_view ns) {
    return ns == "http://schemas.openxmlformats.org/spreadsheetml/2006/main" ||
           ns == "http://purl.oclc.org/ooxml/spreadsheetml/main";
}

QString utf8(const char* s) {
    return s ? QString::fromUtf8(s) : QString();
}

// Only the workbook's own elements count: children of the root in the spreadsheet
// namespace, and the <sheet> entries of its <sheets>. Extensions may carry elements of
// the same local names.
class WorkbookHandler : public XmlHandler {
public:
    explicit WorkbookHandler(WorkbookPart* out) : out_(out) {}

    void start(std::string_view ns, std::string_view local, const char** attrs) override {
        ++depth_;
        const bool main = is_main_namespace(ns);
        if (depth_ == 2 && main && local == "workbookPr") {
            const char* v = attribute(attrs, "date1904");
            const std::string_view value = v ? std::string_view(v) : std::string_view();
            out_->date1904 = value == "1" || value == "true";
        } else if (depth_ == 2 && main && local == "sheets") {
            sheets_depth_ = depth_;
        } else if (depth_ == 3 && sheets_depth_ == 2 && main && local == "sheet") {
            QString id;
            for (const char** a = attrs; a && a[0]; a += 2)
                if (local_name(a[0]) == "id") id = utf8(a[1]);
            out_->sheets.push_back({utf8(attribute(attrs, "name")), id});
        }
    }
    void end(std::string_view, std::string_view) override {
        if (depth_ == sheets_depth_) sheets_depth_ = 0;
        --depth_;
    }

private:
    WorkbookPart* out_;
    int depth_ = 0;
    int sheets_depth_ = 0;
};

} // namespace

QString read_workbook_part(const ZipArchive& zip, const QString& path, WorkbookPart* out) {
    WorkbookHandler handler(out);
    return parse_part(zip, path, &handler);
}

} // namespace vx::wb::xlsx
