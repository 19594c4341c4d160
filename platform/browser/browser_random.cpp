// The random source in a page: crypto.getRandomValues, 64 KiB a call at most.
#include <emscripten.h>

#include "system.h"

namespace {

EM_JS(int, FillRandom, (unsigned char *buffer, int size), {
    try {
        for (let at = 0; at < size; at += 65536)
            crypto.getRandomValues(HEAPU8.subarray(buffer + at, buffer + Math.min(size, at + 65536)));
        return 1;
    } catch (error) {
        return 0;
    }
});

}  // namespace

bool SysRandomBytes(void *bytes, size_t count, std::string &why) {
    if (FillRandom(static_cast<unsigned char *>(bytes), static_cast<int>(count))) return true;
    why = "the page gave no random bytes (crypto.getRandomValues)";
    return false;
}
