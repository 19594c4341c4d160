// The random source on a POSIX system: getentropy, which Linux gives from
// getrandom and the BSDs and macOS from their own, 256 bytes a call at most.
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <sys/random.h>  // after size_t: Emscripten's needs it

#include "system.h"

bool SysRandomBytes(void *bytes, size_t count, std::string &why) {
    unsigned char *out = static_cast<unsigned char *>(bytes);
    for (size_t done = 0; done < count;) {
        size_t chunk = count - done < 256 ? count - done : 256;
        if (getentropy(out + done, chunk) != 0) {
            why = std::string("the system gave no random bytes: ") + std::strerror(errno);
            return false;
        }
        done += chunk;
    }
    return true;
}
