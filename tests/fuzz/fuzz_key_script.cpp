// libFuzzer target: the replay tool's key-file parser.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<KeyScriptEntry> entries;
    std::string error;
    if (ParseKeyScript(std::string(reinterpret_cast<const char *>(data), size), entries, error)) {
        for (const KeyScriptEntry &entry : entries)
            if (entry.first < 1 || entry.last < entry.first) __builtin_trap();
    } else if (error.rfind("line ", 0) != 0) {
        __builtin_trap();
    }
    return 0;
}
