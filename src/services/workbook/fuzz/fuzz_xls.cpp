// libFuzzer target: the .xls reader (compound file, BIFF records, shared strings, and the
// decryption of workbooks with a password to open).
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The encrypted seeds (fixtures/password_*.xls) take this password; opened with it,
    // changes behind their FILEPASS record reach the decryption and the records it gives.
    // The write-protected seed decrypts in the opens below, which give no password.
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    vx::wb::OpenError error;
    QString message;
    if (const auto book = vx::wb::Workbook::open_bytes(bytes, &error, &message,
                                                       {-1, -1, QStringLiteral("Vx密码9")}))
        for (int i = 0; i < book->sheet_count(); ++i)
            book->sheet(i).display_text(0, 0);
    // Inputs that are no compound file go to the bare-BIFF path, which is part of this reader.
    return fuzz_open_workbook(data, size);
}
