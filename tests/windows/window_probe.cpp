// A helper of the Windows tests: finds the top-level window of a title (UTF-8)
// and minimises it ("minimise TITLE"), or prints whether it is minimised and
// whether it is the foreground window ("state TITLE": "iconic=0 foreground=1").
// Exits 1 when there is no such window.
#include <windows.h>

#include <cstdio>
#include <cwchar>


int main() {
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count != 3) {
        std::fprintf(stderr, "usage: window_probe minimise|state TITLE\n");
        return 2;
    }
    HWND window = FindWindowW(nullptr, arguments[2]);
    if (!window) {
        std::fprintf(stderr, "window_probe: no window of that title\n");
        return 1;
    }
    if (std::wcscmp(arguments[1], L"minimise") == 0) {
        ShowWindow(window, SW_MINIMIZE);
        return 0;
    }
    std::printf("iconic=%d foreground=%d\n", IsIconic(window) ? 1 : 0, GetForegroundWindow() == window ? 1 : 0);
    return 0;
}
