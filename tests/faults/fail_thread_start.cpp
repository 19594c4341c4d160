// Preloaded into the game by tests/faults/font_and_threads.sh: the Nth
// std::thread the program starts (N from MIRUKARO_FAIL_THREAD) fails as it
// would on a system at its thread limit, with EAGAIN, which std::thread turns
// into std::system_error. Threads that SDL starts itself are let be. Works as
// root, which RLIMIT_NPROC does not hold back.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attributes,
                              void *(*start)(void *), void *argument) {
    using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    static const Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    static const int failing = [] {
        const char *text = std::getenv("MIRUKARO_FAIL_THREAD");
        return text ? std::atoi(text) : 0;
    }();
    static std::atomic<int> started{0};
    Dl_info caller;
    if (dladdr(__builtin_return_address(0), &caller) && caller.dli_fname &&
        std::strstr(caller.dli_fname, "libstdc++") && ++started == failing)
        return EAGAIN;
    return real(thread, attributes, start, argument);
}
