// Forced into the shared tests and their fixtures when they are built for
// Windows: the few POSIX calls they make, on the C runtime's own. The scratch
// folders they make under /tmp are Wine's Z:\tmp.
#pragma once

#include <direct.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

inline int mkdir(const char *path, int) { return _mkdir(path); }

// Replaces the trailing XXXXXX with letters and makes that folder.
inline char *mkdtemp(char *pattern) {
    size_t length = std::strlen(pattern);
    if (length < 6) return nullptr;
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (size_t i = length - 6; i < length; ++i) pattern[i] = "abcdefghijklmnopqrstuvwxyz"[std::rand() % 26];
        if (_mkdir(pattern) == 0) return pattern;
    }
    return nullptr;
}
