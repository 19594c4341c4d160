// Reads a whole regular file into memory, refusing anything above a size limit.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Returns true and fills bytes, or false with the reason in why.
bool ReadWholeFile(const char *path, size_t maxBytes, std::vector<unsigned char> &bytes,
                   std::string &why);
