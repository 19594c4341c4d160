// The random source on Windows: the system's preferred generator, BCryptGenRandom.
#include <windows.h>
#include <bcrypt.h>

#include "system.h"

#ifndef BCRYPT_USE_SYSTEM_PREFERRED_RNG
#define BCRYPT_USE_SYSTEM_PREFERRED_RNG 0x00000002
#endif

bool SysRandomBytes(void *bytes, size_t count, std::string &why) {
    unsigned char *out = static_cast<unsigned char *>(bytes);
    for (size_t done = 0; done < count;) {
        // ULONG holds 32 bits and count may be wider, so requests stop at 1 MiB: 2,500,000 bytes
        // go as 1,048,576, 1,048,576 and 402,848.
        ULONG chunk = count - done < (1u << 20) ? static_cast<ULONG>(count - done) : (1u << 20);
        LONG status = BCryptGenRandom(nullptr, out + done, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        // A negative NTSTATUS is a failure; earlier chunks stay in bytes, so the buffer counts
        // only on true.
        if (status < 0) {
            why = "the system gave no random bytes (BCryptGenRandom: " + std::to_string(status) + ")";
            return false;
        }
        done += chunk;
    }
    return true;
}
