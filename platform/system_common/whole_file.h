// Reading a whole file within a limit, the same on every system: the size is
// checked before anything is allocated for it, and a read that fails leaves
// nothing behind. The system layer opens the file and says how to read it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Reads a file of size bytes (as the system reported it) into bytes, through
// read(buffer, wanted, got), which gives false on a read error and may get
// fewer bytes (a file cut short since its size was taken). False with the
// reason in why.
template <typename Read>
bool ReadWholeFileOfSize(unsigned long long size, size_t maxBytes, std::vector<unsigned char> &bytes,
                         std::string &why, Read read) {
    if (size > maxBytes) {
        why = "file too large (" + std::to_string(size) + " bytes)";
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    size_t got = 0;
    if (!read(bytes.data(), bytes.size(), got)) {
        bytes.clear();
        why = "read error";
        return false;
    }
    bytes.resize(got);
    return true;
}
