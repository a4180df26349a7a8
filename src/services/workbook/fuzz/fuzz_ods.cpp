// libFuzzer target: the OpenDocument reader (zip directory, inflating, content.xml).
#include "fuzz_common.h"

#include "services/workbook/ods_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Only inputs that are taken for OpenDocument reach this reader.
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!vx::wb::looks_like_ods(bytes)) return 0;
    return fuzz_open_workbook(data, size);
}
