#include "file_bytes.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

bool ReadWholeFile(const char *path, size_t maxBytes, std::vector<unsigned char> &bytes,
                   std::string &why) {
    FILE *file = std::fopen(path, "rb");
    if (!file) {
        why = std::strerror(errno);
        return false;
    }
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        why = "not a regular file";
        std::fclose(file);
        return false;
    }
    if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
        why = "file too large (" + std::to_string(info.st_size) + " bytes)";
        std::fclose(file);
        return false;
    }
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        why = "read error";
        return false;
    }
    bytes.resize(got);
    return true;
}
