/*
 * Reads the styles part and collects each custom numFmt code by id, plus the numFmtId of each <xf>
 * under <cellXfs> in document order. styles() then pairs each xf with a format kind, so a cell's
 * s="" index selects a CellStyle. Styles::number uses that style to turn a cell's number into a
 * date, an elapsed-time text, or a plain real.
 */
#include "xlsx_styles.h"

#include <QHash>

#include <charconv>
#include <cmath>
#include <cstring>

namespace vx::wb::xlsx {

namespace {

class StylesHandler : public XmlHandler {
public:
    // An id defined by a numFmt takes its kind from its code. Other ids take their kind from
    // builtin_format_kind.
    std::vector<CellStyle> styles() const {
        std::vector<CellStyle> out(xf_formats_.size());
        for (size_t i = 0; i < xf_formats_.size(); ++i) {
            const int id = xf_formats_[i];
            auto it = formats_.constFind(id);
            if (it != formats_.cend()) {
                out[i] = {format_kind(*it), *it};
            } else {
                out[i] = {builtin_format_kind(id), QStringLiteral("[h]:mm:ss")};
            }
        }
        return out;
    }
    void start(std::string_view, std::string_view local, const char** attrs) override {
        if (local == "numFmt") {
            const char* code = attribute(attrs, "formatCode");
            formats_.insert(number(attribute(attrs, "numFmtId")),
                            code ? QString::fromUtf8(code) : QString());
        } else if (local == "cellXfs") {
            in_cell_xfs_ = true;
        } else if (in_cell_xfs_ && local == "xf") {
            xf_formats_.push_back(number(attribute(attrs, "numFmtId")));
        }
    }
    void end(std::string_view, std::string_view local) override {
        if (local == "cellXfs") in_cell_xfs_ = false;
    }

private:
    // A missing or unparsable number reads as 0.
    static int number(const char* s) {
        int v = 0;
        if (s) std::from_chars(s, s + std::strlen(s), v);
        return v;
    }
    QHash<int, QString> formats_;
    std::vector<int> xf_formats_;
    bool in_cell_xfs_ = false;
};

} // namespace

vx::Value Styles::number(double v, int style) const {
    if (!std::isfinite(v))
        return vx::Value::text(error_text(0x24)); // "inf", "nan": no Excel number
    // An out-of-range style, or a date or elapsed conversion that yields nothing, falls through to
    // the plain number.
    if (style >= 0 && size_t(style) < cells.size()) {
        const CellStyle& cs = cells[size_t(style)];
        if (cs.kind == FormatKind::DateTime) {
            if (auto dt = excel_serial_to_datetime(v, date1904)) return vx::Value::datetime(*dt);
        } else if (cs.kind == FormatKind::Elapsed) {
            if (auto shown = elapsed_text(v, cs.code)) return vx::Value::text(*shown);
        }
    }
    return vx::Value::real(v);
}

QString read_styles(const ZipArchive& zip, const QString& path, Styles* out) {
    StylesHandler handler;
    // On failure, out is left untouched.
    if (QString e = parse_part(zip, path, &handler); !e.isEmpty()) return e;
    out->cells = handler.styles();
    return {};
}

} // namespace vx::wb::xlsx
