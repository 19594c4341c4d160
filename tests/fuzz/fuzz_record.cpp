// libFuzzer target: the record reader on a file of arbitrary contents.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static char path[] = "/tmp/mirukaro-fuzz-record-XXXXXX";
    static int fd = mkstemp(path);
    if (fd < 0) return 0;
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
    int32_t value = ReadRecordFile(path);
    if (size < 4 && value != 0) __builtin_trap();
    return 0;
}
