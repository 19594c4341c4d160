// What the machine has: a GPU to draw with (Windows without a display driver
// runs on the Microsoft Basic Display Adapter, where Direct3D falls back to a
// CPU rasteriser, WARP, that costs more than SDL's software renderer), and
// its cores.
#include <windows.h>

#include <cwchar>

#include "system.h"

bool SysHasGpu() {
    DISPLAY_DEVICEW device{};
    device.cb = sizeof device;
    for (DWORD index = 0; EnumDisplayDevicesW(nullptr, index, &device, 0); ++index)
        if (device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE)
            return std::wcsstr(device.DeviceString, L"Microsoft Basic") == nullptr;
    return true;
}

// The processors of the process's affinity mask.
int SysCountSpareCores() {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 0;
    int cores = 0;
    for (; process; process &= process - 1) ++cores;
    return cores > 1 ? cores - 1 : 0;
}
