// Content codings: which ones a client takes (its Accept-Encoding), and
// gzip and Brotli made in memory, for the board's page and large answers.
#pragma once

#include <string>

// Whether an Accept-Encoding value takes the coding ("gzip", "br"): named
// or matched by *, at a quality above 0. A missing header takes none.
bool TakesCoding(const std::string *acceptEncoding, const char *coding);

// The bytes gzip-compressed (no name, no time: the same input gives the
// same output), or empty when zlib fails.
std::string GzipBytes(const std::string &data, int level = 9);
// The bytes Brotli-compressed at the quality given (0 to 11), or empty.
std::string BrotliBytes(const std::string &data, int quality = 11);
