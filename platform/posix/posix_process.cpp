// The process on a POSIX system: its start, its arguments, its console and
// its locale's language.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "language_tag.h"
#include "system.h"

// A write to a pipe whose reader has gone (the stderr of a launcher or
// pipeline that ended) fails with EPIPE instead of ending the program.
// Standard input, output or error started closed is held by /dev/null opened
// for reading alone: the next file opened (a log, a replay) can never take
// its number and receive what is printed, and a write there still fails.
void SysStartProcess() {
    signal(SIGPIPE, SIG_IGN);
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int held = open("/dev/null", O_RDONLY);
        if (held >= 0 && held != fd) close(held);
    }
}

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
