#pragma once
// Opens the input as a workbook and touches every cell, so that a reader fault anywhere
// from the container to the display text shows up.

#include "services/workbook/workbook.h"

#include <QByteArray>

inline int fuzz_open_workbook(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    vx::wb::OpenError error;
    QString message;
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
