// Whether a GPU is there to draw with: a render node of the kernel's DRM, or
// NVIDIA's own device. Shared by the SDL backend and the benchmark's baseline
// window, so that both pick the same renderer.
#include <glob.h>
#include <unistd.h>

#include "system.h"

bool SysHasGpu() {
    if (access("/dev/nvidia0", F_OK) == 0) return true;
    glob_t found;
    bool any = glob("/dev/dri/renderD*", 0, nullptr, &found) == 0 && found.gl_pathc > 0;
    globfree(&found);
    return any;
}
