/*
 * Reads an .xlsx package into a Workbook. The zip is parsed, and the package relationships lead to
 * the workbook part, whose own relationships name each worksheet part, the shared strings and the
 * styles. Styles are read before any sheet, so a sheet pass can tell date cells by their style.
 * When every row is wanted, the shared strings are read whole up front. Otherwise sheets collect
 * the shared-string cells they meet as pending, and afterwards only the strings up to the highest
 * index named are read and set into those cells.
 */
#include "xlsx_reader.h"

#include "xlsx_relationships.h"
#include "xlsx_shared_strings.h"
#include "xlsx_sheet_part.h"
#include "xlsx_styles.h"
#include "xlsx_workbook_part.h"

#include <QSet>

#include <optional>
#include <vector>

namespace vx::wb {

namespace {

using namespace xlsx;

// Every damage reason is prefixed this way, except the TooManyCells message, which is returned as
// the sheet reader wrote it.
ReadResult damaged(const QString& why) {
    return {OpenError::Damaged, QStringLiteral("damaged .xlsx file: %1").arg(why)};
}

// The workbook part the package's relationships name, or the usual one.
std::optional<ReadResult> find_workbook_part(const ZipArchive& zip, QString* path) {
    *path = QStringLiteral("xl/workbook.xml");
    // A package with no _rels/.rels gives no relationships, so xl/workbook.xml stays the path.
    Relationships rels;
    if (QString e = read_relationships(zip, QStringLiteral("_rels/.rels"), &rels); !e.isEmpty())
        return damaged(e);
    // Targets resolve from the package root; should several officeDocument relationships exist,
    // the last one wins.
    for (const Relationship& r : rels)
        if (r.type.endsWith(u"/officeDocument")) *path = resolve({}, r.target);
    // A binary workbook is recognised by the resolved name or by an xl/workbook.bin member, even
    // when the named main part is XML.
    if (path->endsWith(QLatin1StringView(".bin")) ||
        zip.contains(QStringLiteral("xl/workbook.bin"))) {
        return ReadResult{
            OpenError::NotWorkbook,
            QStringLiteral(
                "Excel binary workbooks (.xlsb) cannot be read; save it as .xlsx or .xls")};
    }
    // A zip without the part is reported as not a workbook rather than as damaged.
    if (!zip.contains(*path)) {
        return ReadResult{
            OpenError::NotWorkbook,
            QStringLiteral("the archive holds no workbook (it may be another Office document)")};
    }
    return std::nullopt;
}

struct SheetRef {
    QString name;
    QString path;
};

// The parts the workbook names: its worksheets in order, its shared strings and styles.
struct WorkbookParts {
    std::vector<SheetRef> sheets;
    QString shared_strings;
    QString styles;
};

// Sheet entries are resolved through the workbook part's relationships by their r:id, in workbook
// order. An id with no relationship is damage. Shared strings and styles default to names beside
// the workbook part, replaced by any relationship of those types.
std::optional<ReadResult> locate_parts(const ZipArchive& zip, const QString& workbook_path,
                                       const WorkbookPart& workbook, WorkbookParts* out) {
    const QString base = folder_of(workbook_path);
    Relationships rels;
    if (QString e = read_relationships(zip, rels_path_of(workbook_path), &rels); !e.isEmpty())
        return damaged(e);
    for (const SheetEntry& s : workbook.sheets) {
        const auto rel = rels.constFind(s.rel_id);
        if (rel == rels.cend()) {
            return ReadResult{
                OpenError::Damaged,
                QStringLiteral("the sheet \"%1\" has no part in the archive").arg(s.name)};
        }
        // Skipped entries take no index, so ReadScope::sheet and sheet_count() count worksheets
        // only.
        if (!rel->type.endsWith(u"/worksheet")) continue; // charts, dialogs, macros
        out->sheets.push_back({s.name, resolve(base, rel->target)});
    }
    out->shared_strings = base + QStringLiteral("sharedStrings.xml");
    out->styles = base + QStringLiteral("styles.xml");
    for (const Relationship& r : rels) {
        if (r.type.endsWith(u"/sharedStrings")) out->shared_strings = resolve(base, r.target);
        if (r.type.endsWith(u"/styles")) out->styles = resolve(base, r.target);
    }
    return std::nullopt;
}

} // namespace

ReadResult read_xlsx(const QByteArray& file, Workbook* book, const ReadScope& scope) {
    ZipArchive zip;
    QString message;
    if (!zip.parse(file, &message)) return damaged(message);

    QString workbook_path;
    if (auto failed = find_workbook_part(zip, &workbook_path)) return *failed;
    WorkbookPart workbook;
    if (QString e = read_workbook_part(zip, workbook_path, &workbook); !e.isEmpty())
        return damaged(e);
    WorkbookParts parts;
    if (auto failed = locate_parts(zip, workbook_path, workbook, &parts)) return *failed;

    // The workbook's date system is set before styles are read, so it holds even when the package
    // has no styles part.
    Styles styles;
    styles.date1904 = workbook.date1904;
    if (zip.contains(parts.styles)) {
        if (QString e = read_styles(zip, parts.styles, &styles); !e.isEmpty()) return damaged(e);
    }

    // Every cell of a sheet read whole may name any shared string: those are read first.
    // Reading a few rows (the header) needs only the strings they name, read afterwards.
    const bool has_strings = zip.contains(parts.shared_strings);
    // With rows 1 (the header), strings are not read here; if its cells name strings 3 and 17,
    // only the first 18 items are read later.
    const bool read_all_strings = scope.rows < 0 && has_strings;
    std::vector<QString> strings;
    if (read_all_strings) {
        if (QString e = read_shared_strings(zip, parts.shared_strings, -1, &strings); !e.isEmpty())
            return damaged(e);
    }

    // Shared-string cells whose strings were not at hand, filled in after all sheets; total_cells
    // is one counter handed to every sheet's pass, so it counts across the workbook.
    std::vector<PendingString> pending;
    qsizetype total_cells = 0;
    QSet<QString> seen;
    for (int index = 0; index < int(parts.sheets.size()); ++index) {
        const SheetRef& ref = parts.sheets[size_t(index)];
        // Excel gives every sheet a part of its own; a part read twice is damage, and
        // reading it once per reference could be made to take forever.
        if (seen.contains(ref.path))
            return damaged(QStringLiteral("two sheets share %1").arg(ref.path));
        seen.insert(ref.path);
        // Every sheet is added, wanted or not, so all are listed; an unwanted one gets row_limit 0
        // and no cells.
        Sheet& sheet = book->add_sheet(ref.name);
        const bool wanted = scope.sheet < 0 || scope.sheet == index;
        SheetPass pass;
        pass.styles = &styles;
        pass.strings = read_all_strings ? &strings : nullptr;
        pass.pending = &pending;
        pass.row_limit = wanted ? scope.rows : 0;
        pass.total_cells = &total_cells;
        switch (read_sheet_part(zip, ref.path, pass, &sheet, &message)) {
        case SheetPartError::None:
            break;
        case SheetPartError::Damaged:
            return damaged(message);
        case SheetPartError::TooManyCells:
            return {OpenError::Damaged, message};
        }
    }

    // Without a shared strings part, pending cells are left as the sheet pass stored them.
    if (!pending.empty() && has_strings) {
        qsizetype wanted = 0;
        for (const PendingString& p : pending)
            wanted = std::max(wanted, p.index + 1);
        if (QString e = read_shared_strings(zip, parts.shared_strings, wanted, &strings);
            !e.isEmpty())
            return damaged(e);
        // Indices beyond the items the part holds are skipped.
        for (const PendingString& p : pending)
            if (size_t(p.index) < strings.size())
                p.sheet->set_cell(p.row, p.column, vx::Value::text(strings[size_t(p.index)]));
    }
    // A default ReadResult is success.
    return {};
}

} // namespace vx::wb
