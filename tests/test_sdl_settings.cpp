// The player's settings as the SDL backend reads, shows and writes them: the
// F1 menu's lines in both languages, what a file's values and bad values
// give, the lines (with their comments) a change writes, the table's rows,
// the keys bound to the actions (never one key for two), and the default
// language the system's locale gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fixtures.h"
#include "key_codes.h"
#include "sdl_keyboard.h"
#include "sdl_state.h"
#include "sdl_settings.h"

namespace {

// SDL's key names are read from its keymap, which its video start sets up.
// The locale is Japanese, as the menu's lines below are, but where a test
// says otherwise.
class SdlSettings : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", "ja_JP.UTF-8", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    void TearDown() override {
        WaitForSettingWrites();
        SDL_Quit();
    }

    ScratchFolder folder;
};

void WriteText(const std::string &path, const std::string &text) {
    WriteBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

std::string ReadText(const std::string &path) {
    std::vector<unsigned char> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

int ItemCount() { return SettingItemCount(); }

// The menu's lines, "label = value" each.
std::string MenuLines() {
    std::string lines;
    for (int item = 0; item < ItemCount(); ++item) lines += SettingLabel(item) + " = " + SettingValue(item) + "\n";
    return lines;
}

int ItemLabelled(const std::string &label) {
    for (int item = 0; item < ItemCount(); ++item)
        if (label == SettingLabel(item)) return item;
    ADD_FAILURE() << "no item " << label;
    return 0;
}

// The file as the writer left it.
std::string WrittenText(const std::string &path) {
    WaitForSettingWrites();
    return ReadText(path);
}

// The game's keys that pressing key gives (tapped between two reads).
std::vector<int> CodesOf(SDL_Keycode key, Uint16 modifiers = 0) {
    NoteKeyPressed(SDL_GetScancodeFromKey(key), modifiers);
    unsigned char held[256] = {};
    ReadMappedKeys(held);
    std::vector<int> codes;
    for (int k = 0; k < 256; ++k)
        if (held[k]) codes.push_back(k);
    return codes;
}

}  // namespace

TEST_F(SdlSettings, TheMenuShowsAFilesValuesOrTheDefaults) {
    const std::string keys = "キー: 上 = Up\nキー: 下 = Down\nキー: 左 = Left\nキー: 右 = Right\nキー: 開始 = Return\n"
                             "キー: 消去 = A\nキー: はい = Y\nキー: いいえ = N\nキー: ベストのリプレイ = W\n"
                             "キー: ボードのページ = B\nキー: 消音 = M\nキー: 設定 = F1\nキー: 全画面 = F11\n"
                             "キー: 画面の保存 = F12\n";
    const std::string board = "ボードのアドレス = なし\nボードでの名前 = なし\nボードから自分を消す = (オフ)\n";
    const std::string defaults = "音楽の音量 = 100\n消音 = オフ\n言語 = 日本語\n全画面で始める = いいえ\n拡大 = 合わせる\n"
                                 "背面で一時停止 = はい\n" + keys + board;
    const struct {
        const char *file;
        std::string menu;
        bool fullscreen, pause;
    } cases[] = {
        {"", defaults, false, true},
        {"[sound]\nmusic = 40\nmute = true\n[game]\nlanguage = en\n[window]\nfullscreen = true\nscale = whole\n"
         "pause_on_focus_loss = false\n[keys]\nup = w, PageUp\nstart = Space\nno = backspace\n[pad]\nerase = a\n"
         "[board]\naddress = https://board.example\nname =  Ada Lovelace \n",
         "Music volume = 40\nMute = on\nLanguage = English\nStart in fullscreen = yes\nScaling = whole\n"
         "Pause when inactive = no\nKey: up = W, PageUp\nKey: down = Down\nKey: left = Left\nKey: right = Right\n"
         "Key: start = Space\nKey: erase = A\nKey: yes = Y\nKey: no = Backspace\nKey: best replay = none\n"
         "Key: board's page = B\nKey: mute = M\nKey: settings = F1\nKey: fullscreen = F11\nKey: screenshot = F12\n"
         "Board's address = https://board.example\nName on the board = Ada Lovelace\nForget me on the board = (off)\n",
         true, false},
        {"[sound]\nmusic = 45\nmute = 1\n[game]\nlanguage = fr\n[window]\nfullscreen = yes\nscale = 2\n"
         "pause_on_focus_loss = \n[keys]\nup = W, PageUp, Home\ndown = Nonsense\nleft = ,\n[pad]\nerase = nonsense\n",
         defaults, false, true},
    };
    for (const auto &c : cases) {
        WriteText("mirukaro.ini", c.file);
        LoadPlayerSettings();
        EXPECT_EQ(MenuLines(), c.menu) << c.file;
        EXPECT_EQ(StartsFullscreen(), c.fullscreen) << c.file;
        EXPECT_EQ(PausesOnFocusLoss(), c.pause) << c.file;
    }
}

TEST_F(SdlSettings, AChangeIsWrittenAtOnceWithItsComment) {
    LoadPlayerSettings();
    StepSetting(ItemLabelled("音楽の音量"), +1);  // at the top already: nothing changes, nothing is written
    WaitForSettingWrites();
    EXPECT_FALSE(std::ifstream("mirukaro.ini").good());
    for (const char *label : {"音楽の音量", "消音", "言語"}) StepSetting(ItemLabelled(label), -1);
    for (const char *label : {"Start in fullscreen", "Scaling", "Pause when inactive"})
        StepSetting(ItemLabelled(label), +1);
    StepSetting(ItemLabelled("Key: up"), +1);  // a key's line changes by a key alone
    EXPECT_EQ(BindSettingKey(ItemLabelled("Key: up"), SDLK_w), "W taken from best replay: none");
    BindSettingKey(ItemLabelled("Key: no"), SDLK_SPACE);
    BindSettingKey(ItemLabelled("Key: no"), SDLK_UNKNOWN);
    ToggleMute();
    const std::string keysComment = "; Up to two SDL key names, comma-separated, or none; empty for the default key.\n";
    EXPECT_EQ(WrittenText("mirukaro.ini"),
              "[sound]\n; The music's volume, 0 to 100 in steps of 10.\nmusic = 90\n"
              "; Music off (true) or on (false); the mute key (M) switches it.\nmute = false\n\n"
              "[game]\n; ja or en: the language of the erase question and of this menu; without it, the system's.\n"
              "language = en\n\n"
              "[window]\n; Start in fullscreen: true or false.\nfullscreen = true\n"
              "; fit: as large as the window allows; whole: whole-number scales only.\nscale = whole\n"
              "; Pause when the window loses the focus: true or false.\npause_on_focus_loss = false\n\n"
              "[keys]\n" + keysComment + "up = W\n" + keysComment + "watch = none\n" + keysComment + "no = \n");
    EXPECT_EQ(MenuLines().substr(0, 36), "Music volume = 90\nMute = off\nLanguag");
    LoadPlayerSettings();
    EXPECT_EQ(SettingValue(ItemLabelled("Key: up")), "W");
    EXPECT_EQ(SettingValue(ItemLabelled("Key: no")), "N");
    EXPECT_EQ(SettingValue(ItemLabelled("Key: best replay")), "none");
    EXPECT_TRUE(StartsFullscreen());
}

// The table itself: every setting a key of its own in the file, a default it
// takes, and the labels and comment it needs; every action a name, a default
// key that gives the game's key of the action and is no other action's.
TEST_F(SdlSettings, EveryRowAndActionIsWhole) {
    std::set<std::string> keys;
    for (int i = 0; i < settingRowCount; ++i) {
        const SettingRow &row = settingRows[i];
        std::string where = std::string("[") + row.section + "] " + (row.key ? row.key : "each action");
        EXPECT_TRUE(row.japanese && *row.japanese && row.english && *row.english && row.help && *row.help) << where;
        for (int action = 0; action < keyActionCount; ++action) {
            if (row.key && action > 0) break;
            std::string key = std::string(row.section) + "." + (row.key ? row.key : keyActions[action].name);
            EXPECT_TRUE(keys.insert(key).second) << key << " twice";
        }
        if (row.kind == SETTING_NUMBER) {
            EXPECT_TRUE(row.low <= row.byDefault && row.byDefault <= row.high && row.step > 0 &&
                        (row.byDefault - row.low) % row.step == 0)
                << where;
        }
        if (row.kind == SETTING_CHOICE) {
            int count = 0;
            while (row.choices[count].value) ++count;
            EXPECT_TRUE(count >= 2 && row.byDefault >= 0 && row.byDefault < count) << where;
        }
        EXPECT_EQ(row.variable != nullptr, row.kind == SETTING_NUMBER || row.kind == SETTING_CHOICE) << where;
        EXPECT_EQ(row.text != nullptr, row.kind == SETTING_TEXT) << where;
        if (row.kind == SETTING_TEXT) {
            EXPECT_GT(row.high, 0) << where;
        }
        EXPECT_EQ(row.deed != nullptr, row.kind == SETTING_DEED) << where;
    }
    std::set<SDL_Keycode> defaultKeys;
    LoadPlayerSettings();  // no file: every action its default key
    for (int i = 0; i < keyActionCount; ++i) {
        const KeyActionRow &action = keyActions[i];
        EXPECT_TRUE(action.name && *action.name && *action.japanese && *action.english);
        EXPECT_TRUE(defaultKeys.insert(action.defaultKey).second) << action.name << "'s default key is another's";
        EXPECT_TRUE(CanStandAlone(action.defaultKey)) << action.name;
        EXPECT_EQ(ActionOfKey(action.defaultKey), i) << action.name;
        std::vector<int> codes = CodesOf(action.defaultKey);
        if (action.code == noGameCode)  // the platform's: the game is given nothing
            EXPECT_TRUE(codes.empty()) << action.name << "'s default key gives the game a key";
        else
            EXPECT_NE(std::find(codes.begin(), codes.end(), action.code), codes.end())
                << action.name << "'s default key does not give its key";
    }
}

// The board's texts: cut to their characters without control characters, an
// address given empty is the board off (a missing one the system's default),
// and a text set in the menu is written with its comment.
TEST_F(SdlSettings, TheBoardsTextsAreReadKeptToTheirLengthAndWritten) {
    WriteText("mirukaro.ini", "[board]\naddress =\nname = ミルカロのとても長い名前です十七文字\x01!\n");
    LoadPlayerSettings();
    EXPECT_EQ(playerSettings.boardAddress, "");
    EXPECT_EQ(playerSettings.boardName, "ミルカロのとても長い名前です十七");
    int address = ItemLabelled("ボードのアドレス"), name = ItemLabelled("ボードでの名前");
    EXPECT_TRUE(SettingItemIsText(address) && SettingItemIsText(name));
    EXPECT_EQ(SettingTextLength(name), 16);
    EXPECT_TRUE(SettingItemIsDeed(ItemLabelled("ボードから自分を消す")));
    SetSettingText(address, "  https://board.example/  ");
    SetSettingText(name, "Ada\tLovelace");
    EXPECT_EQ(playerSettings.boardAddress, "https://board.example/");
    EXPECT_EQ(playerSettings.boardName, "AdaLovelace");
    std::string written = WrittenText("mirukaro.ini");
    EXPECT_NE(written.find("address = https://board.example/\n"), std::string::npos) << written;
    EXPECT_NE(written.find("name = AdaLovelace\n"), std::string::npos) << written;
    ChangeTextSetting(&playerSettings.boardAddress, "");
    EXPECT_NE(WrittenText("mirukaro.ini").find("address = \n"), std::string::npos);
}

// Keys named in the file: a key stands for one action alone, taken from the
// action that had it by default; an always-bound action (the arrows, start)
// is never left without a key; a modifier or no key for them is refused.
TEST_F(SdlSettings, AKeyStandsForOneActionAlone) {
    const struct {
        const char *keys;     // the file's [keys]
        const char *changed;  // the menu's key lines that are not the default, "action = keys; ..."
        SDL_Keycode pressed;
        std::vector<int> codes;  // what pressing it gives the game
    } cases[] = {
        {"down = Up\n", "up = Down; down = Up", SDLK_UP, {KEY_DOWN}},
        {"down = Up\n", "up = Down; down = Up", SDLK_DOWN, {KEY_UP}},
        {"up = Up, W\n", "up = Up, W; best replay = none", SDLK_w, {KEY_UP}},
        {"watch = none\n", "best replay = none", SDLK_w, {}},
        {"erase = M\n", "erase = M; mute = none", SDLK_m, {KEY_A}},
        {"erase = M\n", "erase = M; mute = none", SDLK_a, {}},
        {"down = F1\n", "down = F1; settings = none", SDLK_F1, {KEY_DOWN}},
        {"mute = F2\n", "mute = F2", SDLK_m, {KEY_M}},  // no action's: the game's M, which it never reads
        {"start = Left Alt\n", "", SDLK_RETURN, {KEY_RETURN, KEY_KEYPADENTER}},
        {"start = Space, Right Ctrl\n", "", SDLK_SPACE, {KEY_SPACE}},
        {"up = none\n", "", SDLK_UP, {KEY_UP}},
        {"start = Keypad Enter\n", "start = Keypad Enter", SDLK_RETURN, {}},
        {"start = Keypad Enter\n", "start = Keypad Enter", SDLK_KP_ENTER, {KEY_RETURN, KEY_KEYPADENTER}},
        {"erase = Keypad Enter\n", "erase = Keypad Enter", SDLK_KP_ENTER, {KEY_A}},
        {"up = W\ndown = W\n", "up = Down; down = W; best replay = none", SDLK_w, {KEY_DOWN}},
        {"up = Down\ndown = Up\n", "up = Down; down = Up", SDLK_DOWN, {KEY_UP}},
        {"erase = Up\n", "up = A; erase = Up", SDLK_a, {KEY_UP}},
        {"start = A\nerase = \n", "", SDLK_a, {KEY_A}},  // taken back by its default, start gets its own again
    };
    for (const auto &c : cases) {
        WriteText("mirukaro.ini", std::string("[game]\nlanguage = en\n[keys]\n") + c.keys);
        LoadPlayerSettings();
        std::string changed;
        for (int item = 0; item < ItemCount(); ++item) {
            std::string label = SettingLabel(item);
            if (label.rfind("Key: ", 0) != 0) continue;
            KeyAction action = keyActionCount;
            for (int a = 0; a < keyActionCount; ++a)
                if (label == std::string("Key: ") + keyActions[a].english) action = static_cast<KeyAction>(a);
            if (action == keyActionCount || HasDefaultKey(action)) continue;
            changed += (changed.empty() ? "" : "; ") + label.substr(5) + " = " + SettingValue(item);
        }
        EXPECT_EQ(changed, c.changed) << c.keys;
        EXPECT_EQ(CodesOf(c.pressed), c.codes) << c.keys << " pressing " << SDL_GetKeyName(c.pressed);
    }
}

// A key bound in the menu says what it took and from which action, or why it
// was refused; what changed is written, every line it changed.
TEST_F(SdlSettings, TheMenuSaysWhatABindingTookOrWhyItWasRefused) {
    WriteText("mirukaro.ini", "[keys]\nno = none\n");
    LoadPlayerSettings();
    EXPECT_EQ(BindSettingKey(ItemLabelled("キー: 下"), SDLK_UP), "「上」から Up を外しました: Down");
    EXPECT_EQ(SettingValue(ItemLabelled("キー: 上")), "Down");
    EXPECT_EQ(SettingValue(ItemLabelled("キー: 下")), "Up");
    EXPECT_EQ(BindSettingKey(ItemLabelled("キー: 開始"), SDLK_LALT), "Left Alt は修飾キーです。単独では使えません");
    EXPECT_EQ(BindSettingKey(ItemLabelled("キー: いいえ"), SDLK_RETURN), "Return は「開始」のただ一つのキーです");
    EXPECT_EQ(SettingValue(ItemLabelled("キー: 開始")), "Return");
    EXPECT_EQ(SettingValue(ItemLabelled("キー: いいえ")), "なし");
    EXPECT_EQ(BindSettingKey(ItemLabelled("キー: 消音"), SDLK_F12), "「画面の保存」から F12 を外しました: なし");
    EXPECT_EQ(BindSettingKey(ItemLabelled("キー: 下"), SDLK_UNKNOWN), "「上」から Down を外しました: Up");
    EXPECT_EQ(WrittenText("mirukaro.ini"),
              "[keys]\nno = none\n"
              "; Up to two SDL key names, comma-separated, or none; empty for the default key.\nup = \n"
              "; Up to two SDL key names, comma-separated, or none; empty for the default key.\ndown = \n"
              "; Up to two SDL key names, comma-separated, or none; empty for the default key.\nmute = F12\n"
              "; Up to two SDL key names, comma-separated, or none; empty for the default key.\nscreenshot = none\n");
}

// Return pressed with Alt is the fullscreen chord, never Return, even when
// Alt was let go before the next read; alone it is Return again.
TEST_F(SdlSettings, AltAndReturnTappedBetweenTwoReadsAreNoReturn) {
    LoadPlayerSettings();
    EXPECT_EQ(CodesOf(SDLK_RETURN, KMOD_LALT), std::vector<int>{});
    EXPECT_EQ(CodesOf(SDLK_KP_ENTER, KMOD_RALT), std::vector<int>{});
    EXPECT_EQ(CodesOf(SDLK_RETURN), (std::vector<int>{KEY_RETURN, KEY_KEYPADENTER}));
}

// The language's default is the system's, Japanese where it is Japanese and
// English otherwise; a language in the file always wins.
TEST_F(SdlSettings, TheDefaultLanguageIsTheSystems) {
    const struct {
        const char *lcAll, *lcMessages, *lang, *file;
        const char *shown;
    } cases[] = {
        {nullptr, nullptr, "ja_JP.UTF-8", "", "日本語"},
        {nullptr, nullptr, "en_US.UTF-8", "", "English"},
        {nullptr, nullptr, "C.UTF-8", "", "English"},
        {nullptr, nullptr, nullptr, "", "English"},
        {nullptr, nullptr, "de_DE", "", "English"},
        {nullptr, "ja_JP", "en_GB.UTF-8", "", "日本語"},
        {"en_US.UTF-8", "ja_JP", "ja_JP", "", "English"},
        {"", "", "ja", "", "日本語"},
        {nullptr, nullptr, "en_US.UTF-8", "[game]\nlanguage = ja\n", "日本語"},
        {nullptr, nullptr, "ja_JP.UTF-8", "[game]\nlanguage = en\n", "English"},
    };
    for (const auto &c : cases) {
        for (auto [name, value] : {std::pair{"LC_ALL", c.lcAll}, {"LC_MESSAGES", c.lcMessages}, {"LANG", c.lang}}) {
            if (value) setenv(name, value, 1);
            else unsetenv(name);
        }
        WriteText("mirukaro.ini", c.file);
        LoadPlayerSettings();
        std::string lines = MenuLines();
        EXPECT_NE(lines.find(std::string(" = ") + c.shown + "\n"), std::string::npos)
            << "LC_ALL=" << (c.lcAll ? c.lcAll : "(unset)") << " LC_MESSAGES=" << (c.lcMessages ? c.lcMessages : "(unset)")
            << " LANG=" << (c.lang ? c.lang : "(unset)") << " " << c.file << ": " << lines;
    }
}
