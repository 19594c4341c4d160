// The controller subsystem starts on its own thread: on some systems it takes
// seconds, and the first frame must not wait for it.
#include <exception>
#include <thread>

#include "platform.h"
#include "sdl_internal.h"

namespace {

std::thread starter;

}  // namespace

bool InitGamepads() {
    try {
        starter = std::thread(StartGamepads);
    } catch (const std::exception &error) {  // no thread to be had: the system's limit
        LogError("cannot start the game controllers' thread: %s", error.what());
        return false;
    }
    return true;
}

void WaitForGamepadStart() {
    if (starter.joinable()) starter.join();
}
