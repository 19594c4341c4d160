// The board in the SDL backend: the client is the shared one; here it meets
// the player's settings, the pass and the picture.
#include "sdl_board.h"

#include <chrono>
#include <cstdlib>
#include <string>

#include "board_client.h"
#include "platform.h"
#include "sdl_overlay.h"
#include "settings.h"

namespace {

int64_t WallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The token lies beside the settings file.
std::string TokenFile() {
    const char *named = std::getenv("MIRUKARO_SETTINGS_FILE");
    std::string settings = named && named[0] == '/' ? named : "";
    size_t slash = settings.rfind('/');
    return slash == std::string::npos ? boardTokenFile : settings.substr(0, slash + 1) + boardTokenFile;
}

BoardSetup Setup() {
    BoardSetup setup;
    setup.address = GetSettingText("board", "address");
    setup.name = GetSettingText("board", "name");
    setup.tokenFile = TokenFile();
    return setup;
}

}  // namespace

void StartBoard() { StartBoardClient(Setup(), WallClockMs()); }

void UpdateBoard() {
    UpdateBoardClient(WallClockMs());
    if (TakeBoardLineChange()) SetOverlayBoardLine(BoardLine());
}

void EndBoard() { EndBoardClient(); }

void OpenBoardPage() {
    std::string page = BoardPageAddress();
    if (page.empty()) return;
    if (SDL_OpenURL(page.c_str()) != 0) LogError("board: cannot open %s: %s", page.c_str(), SDL_GetError());
    else LogMessage("board: opened %s", page.c_str());
}
