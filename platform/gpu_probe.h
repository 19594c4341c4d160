// Whether a GPU is there to draw with; shared by the SDL backend and the
// benchmark's baseline window, so that both pick the same renderer.
#pragma once

#include <glob.h>
#include <unistd.h>

// Without one, OpenGL falls back to a CPU rasteriser that costs far more than
// SDL's own software renderer.
inline bool HasGpu() {
    if (access("/dev/nvidia0", F_OK) == 0) return true;
    glob_t found;
    bool any = glob("/dev/dri/renderD*", 0, nullptr, &found) == 0 && found.gl_pathc > 0;
    globfree(&found);
    return any;
}
