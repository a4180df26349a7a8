// libFuzzer target: the .xls reader (compound file, BIFF records, shared strings).
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Inputs that are no compound file go to the bare-BIFF path, which is part of this reader.
    return fuzz_open_workbook(data, size);
}
