#pragma once
// String items of an .xlsx package: the shared strings part (<si> items) and the same
// kind of item written inline in a cell (<is>).

#include "xlsx_relationships.h"

#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace vx::wb::xlsx {

// Collects the text of an <si> or <is> from the elements inside it: every <t>, phonetic
// runs (<rPh>) left out.
struct StringItem {
    std::string text;
    bool in_t = false;
    int phonetic = 0;
    void start(std::string_view local);
    void end(std::string_view local);
};

// An item's text as a cell holds it: UTF-8 made into a QString, with the _xHHHH_ escapes
// Excel writes for characters XML cannot carry decoded.
QString item_text(std::string_view utf8);

// The shared strings, all of them (`wanted` -1) or the first `wanted`, appended to `out`.
// Empty on success, else why the part cannot be read.
QString read_shared_strings(const ZipArchive& zip, const QString& path, qsizetype wanted,
                            std::vector<QString>* out);

} // namespace vx::wb::xlsx
