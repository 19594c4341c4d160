// Reads a whole regular file into memory, refusing anything above a size limit;
// the loaders' way to the system layer's SysReadWholeFile (same rules: no open
// blocks, a final symlink is followed, only a regular file is read).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Returns true and fills bytes, or false with the reason in why.
bool ReadWholeFile(const char *path, size_t maxBytes, std::vector<unsigned char> &bytes,
                   std::string &why);
