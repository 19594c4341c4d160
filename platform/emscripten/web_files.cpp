// Files in the browser: the POSIX file code works on Emscripten's file system
// as it stands (the game's folder lives in memory, mirrored in IndexedDB by
// IDBFS). This unit only adds the step that makes a replace durable there:
// the build links it with --wrap=SysReplaceFile, so every record write
// returns once IndexedDB holds it, and a closed tab loses nothing.
#include <emscripten.h>

#include "system.h"

// The POSIX replace, under its own name through the linker's --wrap.
SysWriteResult __real_SysReplaceFile(const char *path, const void *bytes, size_t size, std::string &why);

namespace {

// Writes the game's folder through to IndexedDB; false with the reason when it cannot.
EM_ASYNC_JS(int, PersistGameFolder, (), {
    try {
        await Module['persistGameFolder']();
        return 1;
    } catch (error) {
        return 0;
    }
});

}  // namespace

SysWriteResult __wrap_SysReplaceFile(const char *path, const void *bytes, size_t size, std::string &why) {
    SysWriteResult result = __real_SysReplaceFile(path, bytes, size, why);
    if (result == SYS_WRITE_OK && !PersistGameFolder()) {
        why = "the browser's storage did not take it";
        return SYS_WRITE_FAILED;
    }
    return result;
}
