// libFuzzer target: the delimited-text reader (encoding detection, quoting, numbers).
#include "services/workbook/text_table_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    vx::wb::Workbook book;
    // The first byte picks the separator the file name would give.
    const QChar separator = size > 0 && (data[0] & 1) ? QChar(u'\t') : QChar(u',');
    const vx::wb::ReadResult result =
        vx::wb::read_text_table(bytes, QStringLiteral("fuzz"), separator, &book);
    if (result.error != vx::wb::OpenError::None) return 0;
    qsizetype chars = 0;
    const vx::wb::Sheet& s = book.sheet(0);
    for (int r = 0; r < s.row_count() && r < 2000; ++r)
        for (int c = 0; c < s.column_count() && c < 300; ++c)
            chars += s.display_text(r, c).size();
    return chars < 0 ? 1 : 0;
}
