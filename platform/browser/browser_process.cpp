// The process in a page: the module the page starts, with no pipes, no
// console and no command line of its own.
#include "system.h"

void SysStartProcess() {}

std::vector<std::string> SysCommandLine(int argc, char **argv) { return std::vector<std::string>(argv, argv + argc); }

void SysUseBinaryOutput() {}

bool SysExplainInOwnConsole(const char *) { return false; }
