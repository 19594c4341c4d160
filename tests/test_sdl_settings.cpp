// The player's settings as the SDL backend reads, shows and writes them: the
// F1 menu's lines in both languages, what a file's values and bad values
// give, the lines (with their comments) a change writes, and the table's rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fixtures.h"
#include "sdl_state.h"
#include "sdl_keyboard.h"
#include "sdl_settings.h"

namespace {

// SDL's key names are read from its keymap, which its video start sets up.
class SdlSettings : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    void TearDown() override { SDL_Quit(); }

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

}  // namespace

TEST_F(SdlSettings, TheMenuShowsAFilesValuesOrTheDefaults) {
    const std::string defaults = "音楽の音量 = 100\n消音 (M) = オフ\n言語 = 日本語\n全画面で始める = いいえ\n拡大 = 合わせる\n"
                                 "背面で一時停止 = はい\nキー: 上 = Up\nキー: 下 = Down\nキー: 左 = Left\nキー: 右 = Right\n"
                                 "キー: 開始 = Return\nキー: 消去 = A\nキー: はい = Y\nキー: いいえ = N\n";
    const struct {
        const char *file;
        std::string menu;
        bool fullscreen, pause;
    } cases[] = {
        {"", defaults, false, true},
        {"[sound]\nmusic = 40\nmute = true\n[game]\nlanguage = en\n[window]\nfullscreen = true\nscale = whole\n"
         "pause_on_focus_loss = false\n[keys]\nup = w, PageUp\nstart = Space\nno = backspace\n[pad]\nerase = a\n",
         "Music volume = 40\nMute (M) = on\nLanguage = English\nStart in fullscreen = yes\nScaling = whole\n"
         "Pause when inactive = no\nKey: up = W, PageUp\nKey: down = Down\nKey: left = Left\nKey: right = Right\n"
         "Key: start = Space\nKey: erase = A\nKey: yes = Y\nKey: no = Backspace\n",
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
    EXPECT_FALSE(std::ifstream("mirukaro.ini").good());
    for (const char *label : {"音楽の音量", "消音 (M)", "言語"}) StepSetting(ItemLabelled(label), -1);
    for (const char *label : {"Start in fullscreen", "Scaling", "Pause when inactive"})
        StepSetting(ItemLabelled(label), +1);
    StepSetting(ItemLabelled("Key: up"), +1);  // a key's line changes by a key alone
    BindSettingKey(ItemLabelled("Key: up"), SDLK_w);
    BindSettingKey(ItemLabelled("Key: no"), SDLK_SPACE);
    BindSettingKey(ItemLabelled("Key: no"), SDLK_UNKNOWN);
    ToggleMute();
    EXPECT_EQ(ReadText("mirukaro.ini"),
              "[sound]\n; The music's volume, 0 to 100 in steps of 10.\nmusic = 90\n"
              "; Music off (true) or on (false); M switches it.\nmute = false\n\n"
              "[game]\n; ja or en: the language of the erase question and of this menu.\nlanguage = en\n\n"
              "[window]\n; Start in fullscreen: true or false.\nfullscreen = true\n"
              "; fit: as large as the window allows; whole: whole-number scales only.\nscale = whole\n"
              "; Pause when the window loses the focus: true or false.\npause_on_focus_loss = false\n\n"
              "[keys]\n; Up to two SDL key names, comma-separated; empty for the default key.\nup = W\n"
              "; Up to two SDL key names, comma-separated; empty for the default key.\nno = \n");
    EXPECT_EQ(MenuLines().substr(0, 40), "Music volume = 90\nMute (M) = off\nLanguag");
    LoadPlayerSettings();
    EXPECT_EQ(SettingValue(ItemLabelled("Key: up")), "W");
    EXPECT_EQ(SettingValue(ItemLabelled("Key: no")), "N");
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
    }
    std::set<SDL_Keycode> defaultKeys;
    LoadPlayerSettings();  // no file: nothing bound
    for (const KeyActionRow &action : keyActions) {
        EXPECT_TRUE(action.name && *action.name && *action.japanese && *action.english);
        EXPECT_TRUE(defaultKeys.insert(action.defaultKey).second) << action.name << "'s default key is another's";
        NoteKeyPressed(SDL_GetScancodeFromKey(action.defaultKey));
        unsigned char held[256] = {};
        ReadMappedKeys(held);
        EXPECT_EQ(held[action.code], 1) << action.name << "'s default key does not give its key";
    }
}
