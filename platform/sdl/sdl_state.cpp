// The SDL backend's state, and the start of SDL's subsystems from any thread.
#include "sdl_state.h"

#include <mutex>

SdlState sdl;

int StartSdlSubsystem(Uint32 flags) {
    static std::mutex starting;
    std::lock_guard<std::mutex> lock(starting);
    return SDL_InitSubSystem(flags);
}
