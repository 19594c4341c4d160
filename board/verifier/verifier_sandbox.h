// The limits a verifier puts itself under once it has started, before it
// reads its first job: resource limits always, and a system-call filter
// (seccomp) where the kernel has one. From then on it can read its jobs and
// write its answers on the pipes it was given, use memory within its limit,
// and do nothing else: no file or socket opened, no process started.
#pragma once

#include <cstdint>
#include <string>

struct VerifierLimits {
    uint64_t memoryBytes = 256ull << 20;  // address space
    uint64_t cpuSeconds = 3600;           // CPU time over the process's whole life
};

// Applies every layer it can; returns the VerifierSandboxLayer bits in force
// and says in report what was applied and what was not.
uint32_t EnterVerifierSandbox(const VerifierLimits &limits, std::string &report);

// Tries what the sandbox must refuse (opening a file for reading and for
// writing, opening a socket, starting a process) and says for each what
// happened; true when all were refused.
bool ProbeVerifierSandbox(const char *ownPath, std::string &report);
