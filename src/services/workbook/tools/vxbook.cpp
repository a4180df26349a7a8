// vxbook: looks into a workbook (.xls, .xlsx, .ods, or .csv/.tsv text) with the
// program's own readers.
//   vxbook sheets FILE               the worksheets, one a line: name, rows, columns (the
//                                    sizes the file states; no cells are read)
//   vxbook dump FILE SHEET [--shown] the sheet as UTF-8 CSV; SHEET is a name or a 1-based
//                                    number; --shown gives the cells as the grid shows
//                                    them in the General format instead of exact values
//   --password P                     (with either) the password of an encrypted workbook

#include "services/workbook/tools/dump_text.h"
#include "services/workbook/workbook.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <string>

namespace {

constexpr size_t kBlock = 1 << 16; // bytes of output written at once

void print(const QString& s) {
    const QByteArray b = s.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stdout);
}

int usage() {
    std::fputs("usage: vxbook sheets FILE [--password P]\n"
               "       vxbook dump FILE SHEET [--shown] [--password P]\n",
               stderr);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString password;
    if (const qsizetype at = args.indexOf(QStringLiteral("--password")); at >= 0) {
        if (at + 1 >= args.size()) return usage();
        password = args[at + 1];
        args.remove(at, 2);
    }
    if (args.size() < 2) return usage();
    const QString& command = args[0];
    vx::wb::OpenError error;
    QString message;
    const vx::wb::ReadScope scope{command == u"sheets" ? 0 : -1, -1, password};
    auto book = vx::wb::Workbook::open(args[1], &error, &message, scope);
    if (!book) {
        std::fprintf(stderr, "vxbook: %s\n", qPrintable(message));
        return 2;
    }
    if (command == u"sheets" && args.size() == 2) {
        for (int i = 0; i < book->sheet_count(); ++i) {
            const vx::wb::Sheet& s = book->sheet(i);
            print(QStringLiteral("%1\t%2\t%3\n")
                      .arg(s.name())
                      .arg(s.row_count())
                      .arg(s.column_count()));
        }
        return 0;
    }
    if (command == u"dump" && (args.size() == 3 || (args.size() == 4 && args[3] == u"--shown"))) {
        int index = book->find_sheet(args[2]);
        bool numeric = false;
        const int n = args[2].toInt(&numeric);
        if (index < 0 && numeric && n >= 1 && n <= book->sheet_count()) index = n - 1;
        if (index < 0) {
            std::fprintf(stderr, "vxbook: no sheet %s\n", qPrintable(args[2]));
            return 2;
        }
        const bool shown = args.size() == 4;
        const vx::wb::Sheet& s = book->sheet(index);
        std::string out;
        out.reserve(kBlock + 4096);
        for (int r = 0; r < s.row_count(); ++r) {
            for (int c = 0; c < s.column_count(); ++c) {
                if (c > 0) out.push_back(',');
                if (shown) {
                    vx::wb::append_csv_field(&out, s.display_text(r, c));
                } else {
                    vx::wb::append_exact_text(&out, s.cell(r, c));
                }
            }
            out.push_back('\n');
            if (out.size() >= kBlock) {
                std::fwrite(out.data(), 1, out.size(), stdout);
                out.clear();
            }
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    }
    return usage();
}
