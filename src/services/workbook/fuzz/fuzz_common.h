#pragma once
// Opens the input as a workbook and touches every cell, so that a reader fault anywhere
// from the container to the display text shows up; then reads it as the import wizard
// does (sheet sizes, header rows) and one sheet alone.

#include "services/workbook/workbook.h"

#include <QByteArray>

inline int fuzz_open_workbook(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    vx::wb::OpenError error;
    QString message;
    for (const vx::wb::ReadScope scope :
         {vx::wb::ReadScope{0, -1}, vx::wb::ReadScope{1, -1}, vx::wb::ReadScope{-1, 1}}) {
        if (const auto part = vx::wb::Workbook::open_bytes(bytes, &error, &message, scope)) {
            for (int i = 0; i < part->sheet_count(); ++i)
                for (int c = 0; c < part->sheet(i).column_count() && c < 300; ++c)
                    part->sheet(i).display_text(0, c);
        }
    }
    const auto book = vx::wb::Workbook::open_bytes(bytes, &error, &message);
    if (!book) return 0;
    qsizetype chars = 0;
    for (int i = 0; i < book->sheet_count(); ++i) {
        const vx::wb::Sheet& s = book->sheet(i);
        for (int r = 0; r < s.row_count() && r < 2000; ++r)
            for (int c = 0; c < s.column_count() && c < 300; ++c)
                chars += s.display_text(r, c).size();
        book->find_sheet(s.name());
    }
    return chars < 0 ? 1 : 0;
}
