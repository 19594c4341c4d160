/*
 * Forwards its arguments and the result unchanged, adding no check or logging.
 */
#include "file_bytes.h"

#include "system.h"

bool ReadWholeFile(const char *path, size_t maxBytes, std::vector<unsigned char> &bytes,
                   std::string &why) {
    return SysReadWholeFile(path, maxBytes, bytes, why);
}
