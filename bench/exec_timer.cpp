// exec-timer PROGRAM [ARGS...]: notes the monotonic time on MIRUKARO_TIMING_FD,
// then becomes PROGRAM, so that its start-up is timed from the exec.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: exec-timer PROGRAM [ARGS...]\n");
        return 2;
    }
    const char *fd = std::getenv("MIRUKARO_TIMING_FD");
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (fd) dprintf(std::atoi(fd), "exec %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    execvp(argv[1], argv + 1);
    std::perror(argv[1]);
    return 127;
}
