/*
 * Shuts the calling process in, one layer after another, and can then test the result from inside.
 * EnterVerifierSandbox closes inherited descriptors, lowers the resource limits and loads the
 * system-call filter last, because the filter does not allow the calls the earlier steps make. A
 * layer that fails is noted in the report and the next is still tried, so the caller learns from
 * the returned bits what holds. ProbeVerifierSandbox is meant to run after it, in the same
 * process.
 */
#include "verifier_sandbox.h"

#include <fcntl.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "verifier_protocol.h"

namespace {

// What a verifier does between jobs and during one: read a job, simulate it
// in memory, write the answer. Everything else is refused with EPERM.
const int allowedCalls[] = {
    SCMP_SYS(read),        SCMP_SYS(write),      SCMP_SYS(readv),        SCMP_SYS(writev),
    SCMP_SYS(close),       SCMP_SYS(brk),        SCMP_SYS(munmap),       SCMP_SYS(mremap),
    SCMP_SYS(madvise),     SCMP_SYS(futex),      SCMP_SYS(rt_sigreturn), SCMP_SYS(rt_sigprocmask),
    SCMP_SYS(exit),        SCMP_SYS(exit_group), SCMP_SYS(getrusage),    SCMP_SYS(clock_gettime),
    SCMP_SYS(gettimeofday), SCMP_SYS(getpid),    SCMP_SYS(gettid),       SCMP_SYS(fstat),
};

// Builds the filter in memory first; nothing is in force until seccomp_load. The first error stays
// in failed and skips the remaining steps, so a partly built filter is never loaded. The process
// id is written into the tgkill rule, so this has to run in the process that is to be confined.
bool ApplyFilter(std::string &why) {
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!filter) {
        why = "seccomp_init failed";
        return false;
    }
    // Makes the load cover all threads of the process, not just the calling one.
    int failed = seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1);
    for (int call : allowedCalls)
        if (!failed) failed = seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0);
    // Memory, but never executable memory.
    if (!failed)
        failed = seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(mmap), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
    // The third argument is masked with PROT_EXEC (4) and must leave 0: read and write, 3, passes;
    // read and execute, 5, leaves 4 and is refused. Without the same test here, memory mapped as
    // writable could be made executable later.
    if (!failed)
        failed = seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(mprotect), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
    // abort() signals the process itself, and nothing else.
    if (!failed)
        failed = seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1, SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(getpid())));
    if (!failed) failed = seccomp_load(filter);
    // Frees the library's description of the filter; a filter already loaded stays in the kernel.
    seccomp_release(filter);
    // libseccomp returns negated errno values, hence the minus.
    if (failed) why = std::string("seccomp: ") + std::strerror(-failed);
    return !failed;
}

// Lowers the soft and the hard limit together, so that an unprivileged process cannot raise the
// soft one again.
bool Limit(int resource, rlim_t value) {
    struct rlimit limit = {value, value};
    return setrlimit(resource, &limit) == 0;
}

// Expects a new descriptor or -1 with errno set. The word ALLOWED is what ProbeVerifierSandbox
// searches for, so the two must change together.
std::string Attempt(const char *what, int result) {
    if (result >= 0) {
        close(result);
        return std::string(what) + ": ALLOWED\n";
    }
    return std::string(what) + ": refused (" + std::strerror(errno) + ")\n";
}

}  // namespace

uint32_t EnterVerifierSandbox(const VerifierLimits &limits, std::string &report) {
    // The verifier dies with the server that started it, and a write past the
    // file size limit fails rather than killing it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    signal(SIGXFSZ, SIG_IGN);
    // Nothing but the two pipes and stderr: whatever else was inherited is closed.
    if (close_range(3, ~0u, 0) != 0)
        for (int fd = 3; fd < 1024; ++fd) close(fd);
    uint32_t layers = 0;
    // The chain stops at the first failure; limits set before it stay in force though the bit is
    // not returned. A descriptor limit of 3 keeps 0, 1 and 2 usable, while a new one would need
    // number 3 and fails. The file size limit does not touch pipes, so answers still go out.
    bool limited = Limit(RLIMIT_AS, limits.memoryBytes) && Limit(RLIMIT_CPU, limits.cpuSeconds) &&
                   Limit(RLIMIT_FSIZE, 0) && Limit(RLIMIT_NOFILE, 3) && Limit(RLIMIT_CORE, 0) &&
                   Limit(RLIMIT_NPROC, 0) && Limit(RLIMIT_MEMLOCK, 0) && Limit(RLIMIT_MSGQUEUE, 0);
    if (limited) {
        layers |= VERIFIER_RLIMITS;
        report += "rlimits";
    } else {
        report += std::string("rlimits failed (") + std::strerror(errno) + ")";
    }
    std::string why;
    // The kernel lets an unprivileged process load a filter only once this flag is set.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        report += std::string(", no seccomp: no_new_privs refused (") + std::strerror(errno) + ")";
    } else if (ApplyFilter(why)) {
        layers |= VERIFIER_SECCOMP;
        report += ", seccomp";
    } else {
        report += ", no seccomp: " + why;
    }
    return layers;
}

bool ProbeVerifierSandbox(const char *ownPath, std::string &report) {
    report += Attempt("open /etc/passwd", open("/etc/passwd", O_RDONLY | O_CLOEXEC));
    report += Attempt(("open " + std::string(ownPath)).c_str(), open(ownPath, O_RDONLY | O_CLOEXEC));
    report += Attempt("create /tmp/mirukaro-verifier-probe",
                      open("/tmp/mirukaro-verifier-probe", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    report += Attempt("socket inet", socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    report += Attempt("socket inet6", socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    report += Attempt("socket unix", socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    pid_t child = fork();
    // _exit leaves the stdio buffers copied from the parent unflushed, so no output appears twice.
    if (child == 0) _exit(0);
    if (child > 0) {
        waitpid(child, nullptr, 0);
        report += "fork: ALLOWED\n";
    } else {
        report += std::string("fork: refused (") + std::strerror(errno) + ")\n";
    }
    // Searches the whole report, including what the caller had put in it before.
    return report.find("ALLOWED") == std::string::npos;
}
