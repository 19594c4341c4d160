// Runs a command under the seccomp side of a systemd unit's hardening, for
// the board package's test where no systemd runs: the system calls of the
// unit's SystemCallFilter (the names in FILE, from systemd-analyze
// syscall-filter) and no others (EPERM, as SystemCallErrorNumber=EPERM),
// sockets of the RestrictAddressFamilies alone, namespaces of the
// RestrictNamespaces alone (clone3 as ENOSYS, as systemd answers it, so that
// clone is used), and MemoryDenyWriteExecute.
//   unit-filter --syscalls FILE --families AF_INET,... --namespaces user,mnt,... -- COMMAND [ARG...]
// The caller has set no_new_privs (setpriv --no-new-privs).
#include <linux/sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

const std::map<std::string, int> families = {
    {"AF_UNIX", AF_UNIX}, {"AF_INET", AF_INET}, {"AF_INET6", AF_INET6}, {"AF_NETLINK", AF_NETLINK}, {"AF_PACKET", AF_PACKET}};
const std::map<std::string, scmp_datum_t> namespaces = {
    {"cgroup", CLONE_NEWCGROUP}, {"ipc", CLONE_NEWIPC}, {"net", CLONE_NEWNET}, {"mnt", CLONE_NEWNS},
    {"pid", CLONE_NEWPID},       {"user", CLONE_NEWUSER}, {"uts", CLONE_NEWUTS}, {"time", 0x80}};
// The calls ruled on their arguments below, never allowed outright.
const std::set<std::string> ruled = {"socket", "clone", "clone3", "unshare", "setns", "mmap", "mprotect"};

std::set<std::string> Split(const std::string &text) {
    std::set<std::string> items;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ',')) if (!item.empty()) items.insert(item);
    return items;
}

int Fail(const char *what) {
    std::fprintf(stderr, "unit-filter: %s\n", what);
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    std::string syscalls;
    std::set<std::string> allowedFamilies, allowedNamespaces;
    int command = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--") {
            command = i + 1;
            break;
        }
        if (i + 1 >= argc) return Fail("a value is missing");
        if (arg == "--syscalls") syscalls = argv[++i];
        else if (arg == "--families") allowedFamilies = Split(argv[++i]);
        else if (arg == "--namespaces") allowedNamespaces = Split(argv[++i]);
        else return Fail("usage: unit-filter --syscalls FILE --families LIST --namespaces LIST -- COMMAND...");
    }
    if (command == 0 || command >= argc) return Fail("no command");
    if (prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) != 1) return Fail("no_new_privs is not set");

    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    std::ifstream names(syscalls);
    std::string name;
    int rules = 0, failed = 0;
    while (!failed && names >> name) {
        int call = seccomp_syscall_resolve_name(name.c_str());
        if (call == __NR_SCMP_ERROR || ruled.count(name)) continue;  // not on this machine's arch, or ruled below
        failed = seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0);
        ++rules;
    }
    if (rules == 0) return Fail("no system calls named");
    for (const std::string &family : allowedFamilies) {
        auto found = families.find(family);
        if (found == families.end()) return Fail("an address family it does not know");
        if (!failed)
            failed = seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(socket), 1,
                                      SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(found->second)));
    }
    scmp_datum_t refused = 0;
    for (const auto &kind : namespaces)
        if (!allowedNamespaces.count(kind.first)) refused |= kind.second;
    if (!failed) failed = seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1, SCMP_A0(SCMP_CMP_MASKED_EQ, refused, 0));
    if (!failed) failed = seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(unshare), 1, SCMP_A0(SCMP_CMP_MASKED_EQ, refused, 0));
    if (!failed) failed = seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(setns), 1, SCMP_A1(SCMP_CMP_MASKED_EQ, refused, 0));
    if (!failed) failed = seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0);
    // No memory both writable and executable, and none made executable later.
    if (!failed)
        failed = seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(mmap), 1,
                                  SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_WRITE | PROT_EXEC, PROT_WRITE));
    if (!failed)
        failed = seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(mmap), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_WRITE, 0));
    if (!failed)
        failed = seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(mprotect), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
    if (!failed) failed = seccomp_load(filter);
    seccomp_release(filter);
    if (failed) {
        std::fprintf(stderr, "unit-filter: seccomp: %s\n", std::strerror(-failed));
        return 2;
    }
    execvp(argv[command], argv + command);
    std::fprintf(stderr, "unit-filter: %s: %s\n", argv[command], std::strerror(errno));
    return 127;
}
