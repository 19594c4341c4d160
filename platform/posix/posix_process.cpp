// The process on a POSIX system: its start, its arguments and its console.
#include <signal.h>

#include "system.h"

// A write to a pipe whose reader has gone (the stderr of a launcher or
// pipeline that ended) fails with EPIPE instead of ending the program.
void SysStartProcess() { signal(SIGPIPE, SIG_IGN); }

std::vector<std::string> SysCommandLine(int argc, char **argv) { return std::vector<std::string>(argv, argv + argc); }

// Standard output is written as it is given.
void SysUseBinaryOutput() {}

// A terminal stays open after the tool: its usage is printed there.
bool SysExplainInOwnConsole(const char *) { return false; }
