// mirukaro-baseline [--frames N]: opens the same SDL window and renderer as the
// game and presents empty frames (one, by default, then waits to be ended),
// noting each present on MIRUKARO_TIMING_FD as the game does. With more
// frames it is paced by SDL's own vsync, or its fallback where there is none.
#include <SDL.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "system.h"

int main(int argc, char **argv) {
    SysStartProcess();
    long frames = 1;
    if (argc == 3 && std::strcmp(argv[1], "--frames") == 0) frames = std::atol(argv[2]);
    const char *fdText = std::getenv("MIRUKARO_TIMING_FD");
    int fd = fdText ? std::atoi(fdText) : -1;

    if (!SysHasGpu()) {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window *window = SDL_CreateWindow("baseline", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 620,
                                          480, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    SDL_Renderer *renderer =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
    if (!renderer) return 1;
    SDL_RenderSetLogicalSize(renderer, 620, 480);
    SDL_ShowWindow(window);
    bool quit = false;
    for (long i = 0; i < frames && !quit; ++i) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) quit = quit || event.type == SDL_QUIT;
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderPresent(renderer);
        long long shown = static_cast<long long>(SysNow());
        if (fd >= 0) dprintf(fd, "present %lld 1 %lld\n", shown, shown);
    }
    while (!quit) {  // stay up until ended, so that memory can be read
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 100)) quit = event.type == SDL_QUIT;
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
