// The controller subsystem starts on its own thread: on some systems it takes
// seconds, and the first frame must not wait for it.
#include <thread>

#include "sdl_internal.h"

namespace {

std::thread starter;

}  // namespace

bool InitGamepads() { return StartBackendThread(starter, StartGamepads, "game controllers'"); }

void WaitForGamepadStart() {
    if (starter.joinable()) starter.join();
}
