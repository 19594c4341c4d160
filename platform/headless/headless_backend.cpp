// The headless backend: no window and no device. Flip and the pump return at
// once, keys come from a script, and every call is recorded for the caller.
#include <climits>
#include <cstdint>
#include <cstring>
#include <queue>

#include "dropped_bytes.h"
#include "gamepad_map.h"
#include "headless.h"
#include "image_loader.h"
#include "language.h"
#include "log_file.h"
#include "platform.h"
#include "random_mt.h"
#include "sound_mixer.h"

namespace {

struct KeyHold {
    int first, last, scanCode;
};

// A held key's count goes up at the first pass of a hold and down after its
// last, so a pass costs the changes it brings, not a look at every hold: a
// replay's key file may hold millions.
struct KeyChange {
    int pass;
    uint8_t scanCode;
    int8_t step;  // +1 or -1
};
struct LaterPassFirst {
    bool operator()(const KeyChange &a, const KeyChange &b) const { return a.pass > b.pass; }
};

std::vector<HeadlessCall> calls;
std::vector<KeyHold> keyHolds;  // every hold, to begin again from when a run restarts
std::priority_queue<KeyChange, std::vector<KeyChange>, LaterPassFirst> keyChanges;  // still to come
int heldCounts[256];
int keysPass = -1;  // the pass the counts were brought up to; -1 before the first
struct GamepadHold {
    int first, last;
    GamepadState pad;
};
std::vector<GamepadHold> gamepadHolds;
std::vector<std::string> imagePaths;
std::vector<std::string> soundPaths;
uint32_t seed = 5489u;
bool initFails = false;
int passLimit = -1;
int pass = 0;
std::string droppedFile;
int fontSize = 16;

void QueueHold(const KeyHold &hold) {
    uint8_t code = static_cast<uint8_t>(hold.scanCode);
    keyChanges.push(KeyChange{hold.first, code, +1});
    if (hold.last < INT_MAX) keyChanges.push(KeyChange{hold.last + 1, code, -1});  // else held for good
}

// Brings the held counts to pass: the changes due by then, in order of pass.
// From the start again when the pass went back (a new run); a hold added for
// passes gone by comes and goes at once.
void BringKeysTo(int target) {
    if (target < keysPass) {
        keyChanges = {};
        for (int &count : heldCounts) count = 0;
        for (const KeyHold &hold : keyHolds) QueueHold(hold);
    }
    keysPass = target;
    while (!keyChanges.empty() && keyChanges.top().pass <= target) {
        heldCounts[keyChanges.top().scanCode] += keyChanges.top().step;
        keyChanges.pop();
    }
}

HeadlessCall &Record(HeadlessCallKind kind) {
    HeadlessCall call;
    call.kind = kind;
    call.pass = pass;
    call.fontSize = fontSize;
    calls.push_back(call);
    return calls.back();
}

void RecordText(int x, int y, const char *text, uint32_t colour) {
    HeadlessCall &call = Record(HEADLESS_TEXT);
    call.x = x;
    call.y = y;
    call.colour = colour;
    call.text = text;
}

}  // namespace

void ResetHeadless() {
    calls.clear();
    keyHolds.clear();
    keyChanges = {};
    for (int &count : heldCounts) count = 0;
    keysPass = -1;
    gamepadHolds.clear();
    imagePaths.clear();
    soundPaths.clear();
    seed = 5489u;
    initFails = false;
    passLimit = -1;
    pass = 0;
    droppedFile.clear();
    ForgetDroppedBytes();
    fontSize = 16;
    MixerFreeAll();
}

void SetHeadlessSeed(uint32_t value) { seed = value; }
void SetHeadlessInitFails(bool fails) { initFails = fails; }
void SetHeadlessPassLimit(int passes) { passLimit = passes; }
void HoldHeadlessKey(int first, int last, int scanCode) {
    if (scanCode < 0 || scanCode > 255 || last < first) return;
    keyHolds.push_back(KeyHold{first, last, scanCode});
    QueueHold(keyHolds.back());
}
void HoldHeadlessGamepad(int first, int last, const GamepadState &pad) {
    gamepadHolds.push_back(GamepadHold{first, last, pad});
}
void DropHeadlessFile(const std::string &path) { droppedFile = path; }
void DropHeadlessBytes(const std::vector<unsigned char> &bytes) {
    NoteDroppedBytes(bytes.data(), bytes.size(), "dropped as bytes");
}
int GetHeadlessPass() { return pass; }
const std::vector<HeadlessCall> &GetHeadlessCalls() { return calls; }
void ClearHeadlessCalls() { calls.clear(); }

std::string GetHeadlessImagePath(int graph) {
    return graph >= 0 && graph < static_cast<int>(imagePaths.size()) ? imagePaths[graph] : "";
}

std::string GetHeadlessSoundPath(int sound) {
    return sound >= 0 && sound < static_cast<int>(soundPaths.size()) ? soundPaths[sound] : "";
}

void SetWindowTitle(const char *title) { Record(HEADLESS_SET_TITLE).text = title; }
void ChangeWindowMode(bool windowed) { Record(HEADLESS_WINDOW_MODE).enabled = windowed; }

void SetScreenMode(int width, int height, int colourBits, int refreshRate) {
    HeadlessCall &call = Record(HEADLESS_SCREEN_MODE);
    call.width = width;
    call.height = height;
    call.colourBits = colourBits;
    call.refreshRate = refreshRate;
}

void SetWindowResizable(bool resizable) { Record(HEADLESS_RESIZABLE).enabled = resizable; }

int InitPlatform() {
    HeadlessCall &call = Record(HEADLESS_INIT);
    if (initFails) {
        call.result = -1;
        return -1;
    }
    OpenLogFile();
    LogMessage("headless platform, seed %u", seed);
    SeedRandom(seed);
    pass = 0;
    fontSize = 16;
    call.result = 0;
    return 0;
}

void EndPlatform() {
    Record(HEADLESS_END);
    MixerFreeAll();
    imagePaths.clear();
    soundPaths.clear();
    CloseLogFile();
}

void SetDrawTargetBackScreen() { Record(HEADLESS_DRAW_TARGET); }

int FlipScreen() {
    ++pass;
    return 0;
}

int PumpMessages() { return passLimit >= 0 && pass > passLimit ? -1 : 0; }
int ClearScreen() { return 0; }

// Nothing is read ahead here: each load reads its file when it comes.
void PreloadImage(const char *path) { Record(HEADLESS_PRELOAD_IMAGE).text = path; }
void PreloadSound(const char *path) { Record(HEADLESS_PRELOAD_SOUND).text = path; }
void PreloadText(int size, const char *text) {
    HeadlessCall &call = Record(HEADLESS_PRELOAD_TEXT);
    call.fontSize = size;
    call.text = text;
}

int LoadImageFile(const char *path) {
    DecodedImage image;
    std::string why;
    int graph = -1;
    if (LoadPngFile(path, image, why)) {
        graph = static_cast<int>(imagePaths.size());
        imagePaths.push_back(path);
    } else {
        LogError("image %s: %s", path, why.c_str());
    }
    HeadlessCall &call = Record(HEADLESS_LOAD_IMAGE);
    call.handle = graph;
    call.text = path;
    return graph;
}

void DrawRotatedImage(int x, int y, double scale, double angle, int graph, bool, bool) {
    if (graph < 0 || graph >= static_cast<int>(imagePaths.size())) return;
    HeadlessCall &call = Record(HEADLESS_IMAGE);
    call.handle = graph;
    call.x = x;
    call.y = y;
    call.scale = scale;
    call.angle = angle;
}

void SetFontSize(int size) {
    fontSize = size;
    Record(HEADLESS_FONT_SIZE).fontSize = size;
}

int GetFontSize() { return fontSize; }

void DrawString(int x, int y, const char *text, uint32_t colour, uint32_t) {
    RecordText(x, y, text, colour);
}

int LoadSound(const char *path, int voices) {
    std::string why;
    int sound = MixerLoadSound(path, voices, why);
    if (sound < 0) {
        LogError("sound %s: %s", path, why.c_str());
    } else {
        if (static_cast<int>(soundPaths.size()) <= sound) soundPaths.resize(sound + 1);
        soundPaths[sound] = path;
    }
    HeadlessCall &call = Record(HEADLESS_LOAD_SOUND);
    call.handle = sound;
    call.text = path;
    return sound;
}

void PlaySoundBackground(int sound) {
    if (GetHeadlessSoundPath(sound).empty()) return;
    MixerPlay(sound);
    Record(HEADLESS_PLAY).handle = sound;
}

void StopSound(int sound) {
    if (GetHeadlessSoundPath(sound).empty()) return;
    MixerStop(sound);
    Record(HEADLESS_STOP).handle = sound;
}

void GetKeyStates(unsigned char keys[256]) {
    BringKeysTo(pass);
    for (int k = 0; k < 256; ++k) keys[k] = heldCounts[k] > 0;
    for (const GamepadHold &hold : gamepadHolds)
        if (hold.first <= pass && pass <= hold.last) AddGamepadKeys(hold.pad, keys);
}

// Recorded as the window would show them: in the player's language.
void SetOverlayMark(const char *text) {
    HeadlessCall &call = Record(HEADLESS_OVERLAY_MARK);
    call.text = InLanguage(text);
    call.gameText = IsGameText(text);
}
void SetOverlayMessage(const char *text) {
    HeadlessCall &call = Record(HEADLESS_OVERLAY_MESSAGE);
    call.text = InLanguage(text);
    call.gameText = IsGameText(text);
}

// No browser to open: the call is recorded. The board itself is the shared
// client's, off unless a test starts it.
void OpenBoardPage() { Record(HEADLESS_OPEN_BOARD); }

bool TakeDroppedFile(char *path, int size) {
    if (droppedFile.empty() || static_cast<int>(droppedFile.size()) >= size) return false;
    std::memcpy(path, droppedFile.c_str(), droppedFile.size() + 1);
    droppedFile.clear();
    return true;
}
