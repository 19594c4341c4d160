// Linked into the console tools: standard output in binary mode, so that a
// trace is the same bytes as on Linux (no carriage returns added).
#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {

const int stdoutMode = _setmode(_fileno(stdout), _O_BINARY);

}  // namespace
