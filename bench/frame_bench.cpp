// Time per pass of the game's own scene logic and drawing on the SDL software
// renderer, for each screen: clear, UpdateScene, the screen's draw, and the
// renderer's flush (without which SDL would only queue the work); no present. Run in a
// folder of default assets, given as MIRUKARO_BENCH_ASSETS, under a display.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "game_state.h"
#include "main_loop.h"
#include "platform.h"
#include "records.h"
#include "scene.h"
#include "screens.h"
#include "sdl_picture.h"
#include "sdl_state.h"
#include "system.h"

namespace {

void StartInAssets() {
    const char *assets = std::getenv("MIRUKARO_BENCH_ASSETS");
    if (!assets || chdir(assets) != 0) {
        std::fprintf(stderr, "set MIRUKARO_BENCH_ASSETS to a folder of default assets\n");
        std::exit(2);
    }
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (StartGame() != 0) {
        std::fprintf(stderr, "the game could not start (no display?)\n");
        std::exit(2);
    }
}

void DrawScene() {
    switch (scene) {
    case SCENE_TITLE: DrawTitle(); break;
    case SCENE_PLAY: DrawPlay(); break;
    case SCENE_RESULT: DrawResult(); break;
    default: break;
    }
}

void RunPasses(benchmark::State &state, int wanted, int chosenDifficulty) {
    difficulty = chosenDifficulty;
    scene = wanted;
    ResetPlay();
    frameCount = wanted == SCENE_RESULT ? 1234 : 0;
    for (auto _ : state) {
        ClearScreen();
        UpdateScene();
        DrawScene();
        SDL_RenderFlush(sdl.renderer);
        EndPicture();  // what the flip notes, without showing anything
        if (scene != wanted) {  // an attempt ended, or the question closed: carry on measuring
            scene = wanted;
            if (wanted == SCENE_PLAY) ResetPlay();
        }
    }
}

void Title(benchmark::State &state) { RunPasses(state, SCENE_TITLE, DIFFICULTY_NORMAL); }
void ExtremePlay(benchmark::State &state) { RunPasses(state, SCENE_PLAY, DIFFICULTY_EXTREME); }
void Result(benchmark::State &state) { RunPasses(state, SCENE_RESULT, DIFFICULTY_HARD); }
void Erase(benchmark::State &state) { RunPasses(state, SCENE_ERASE, DIFFICULTY_NORMAL); }

BENCHMARK(Title)->Unit(benchmark::kMicrosecond);
BENCHMARK(ExtremePlay)->Unit(benchmark::kMicrosecond);
BENCHMARK(Result)->Unit(benchmark::kMicrosecond);
BENCHMARK(Erase)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
    SysStartProcess();
    benchmark::Initialize(&argc, argv);
    StartInAssets();
    benchmark::RunSpecifiedBenchmarks();
    EndGame();
    return 0;
}
