// The board in the SDL backend: the client is the shared one; here it meets
// the player's settings, the pass and the picture.
#include "sdl_board.h"

#include <chrono>
#include <string>

#include "board_client.h"
#include "platform.h"
#include "sdl_overlay.h"
#include "sdl_settings.h"
#include "sdl_system_desktop.h"

namespace {

// What the client was last given, and whether the page's link shows.
BoardSetup given;
bool linkShown = false;

int64_t WallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The player's settings as the client takes them; the token lies beside the settings file.
BoardSetup Setup() {
    std::string settings = SettingsFilePath();
    size_t slash = settings.rfind('/');
    BoardSetup setup;
    setup.address = playerSettings.boardAddress;
    setup.name = playerSettings.boardName;
    setup.tokenFile = slash == std::string::npos ? boardTokenFile : settings.substr(0, slash + 1) + boardTokenFile;
    return setup;
}

}  // namespace

void StartBoard() {
    given = Setup();
    StartBoardClient(given, WallClockMs());
}

// Every pass: nothing here allocates unless something changed, so that a
// pass never fails for want of memory the pictures' decoding took.
void UpdateBoard() {
    int64_t now = WallClockMs();
    // The board forgot the player: it is off, and the file says so.
    if (TakeBoardForgotten()) ChangeTextSetting(&playerSettings.boardAddress, "");
    // The address or name changed in the menu or the page's panel.
    bool changed = playerSettings.boardAddress != given.address || playerSettings.boardName != given.name;
    if (changed) {
        given = Setup();
        ChangeBoardSetup(given, now);
    }
    UpdateBoardClient(now);
    if (TakeBoardLineChange()) SetOverlayBoardLine(BoardLine());
    if (changed || BoardClientOn() != linkShown) {
        linkShown = BoardClientOn();
        ShowBoardLink(BoardPageAddress());
    }
}

void EndBoard() { EndBoardClient(); }

void OpenBoardPage() {
    std::string page = BoardPageAddress();
    if (page.empty()) return SayBoardIsOff();
    if (SDL_OpenURL(page.c_str()) != 0) LogError("board: cannot open %s: %s", page.c_str(), SDL_GetError());
    else LogMessage("board: opened %s", page.c_str());
}
