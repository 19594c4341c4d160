// The process on a POSIX system: its start, its arguments, its console and
// its locale's language.
#include <signal.h>

#include <cstdlib>

#include "language_tag.h"
#include "system.h"

// A write to a pipe whose reader has gone (the stderr of a launcher or
// pipeline that ended) fails with EPIPE instead of ending the program.
void SysStartProcess() { signal(SIGPIPE, SIG_IGN); }

std::vector<std::string> SysCommandLine(int argc, char **argv) { return std::vector<std::string>(argv, argv + argc); }

// Standard output is written as it is given.
void SysUseBinaryOutput() {}

// A terminal stays open after the tool: its usage is printed there.
bool SysExplainInOwnConsole(const char *) { return false; }

// The locale's categories in the order POSIX gives them weight for messages.
std::string SysPreferredLanguage() {
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = std::getenv(name);
        if (value && *value) return PrimaryLanguage(value);
    }
    return "";
}
