// libFuzzer target: the .xlsx reader (zip directory, inflating, workbook and sheet XML).
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Keep the fuzzer on the zip path: every input is told to be a zip archive.
    if (size < 4 || data[0] != 'P' || data[1] != 'K') return 0;
    return fuzz_open_workbook(data, size);
}
