// What the machine has, as Linux tells it: a GPU to draw with (a render node
// of the kernel's DRM, or NVIDIA's own device; shared by the SDL backend and
// the benchmark's baseline window, so that both pick the same renderer), and
// the cores this process may run on.
#include <glob.h>
#include <sched.h>
#include <unistd.h>

#include "system.h"

bool SysHasGpu() {
    if (access("/dev/nvidia0", F_OK) == 0) return true;
    glob_t found;
    bool any = glob("/dev/dri/renderD*", 0, nullptr, &found) == 0 && found.gl_pathc > 0;
    globfree(&found);
    return any;
}

// The processors of the affinity mask (taskset, a container's cpuset), not
// every one the machine has.
int SysCountSpareCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    long cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed)
                                                                     : sysconf(_SC_NPROCESSORS_ONLN);
    return cores > 1 ? static_cast<int>(cores - 1) : 0;
}
