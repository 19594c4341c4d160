// The settings file: values read with their defaults, hostile files, and
// changes written back with the player's own lines kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fixtures.h"
#include "settings.h"

namespace {

void WriteText(const std::string &path, const std::string &text) {
    WriteBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

std::string ReadText(const std::string &path) {
    std::vector<unsigned char> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

int Music() { return GetSettingNumber("sound", "music", 0, 100, 10, 100); }

}  // namespace

TEST(Settings, ValuesAreReadOrFallBackToTheirDefault) {
    ScratchFolder folder;
    const struct {
        const char *file;
        int music;
        bool mute;
    } cases[] = {
        {"", 100, false},
        {"[sound]\nmusic = 40\nmute = true\n", 40, true},
        {"; mine\n[Sound]\r\n  MUSIC=0  \r\nmute=TRUE\r\n", 0, true},
        {"[sound]\nmusic = 45\nmute = yes\n", 100, false},
        {"[sound]\nmusic = 110\n", 100, false},
        {"[sound]\nmusic = -10\n", 100, false},
        {"[sound]\nmusic = 99999999999999999999\n", 100, false},
        {"[sound]\nmusic = 30 # loud\n", 100, false},
        {"[game]\nmusic = 30\n", 100, false},
        {"music = 30\n", 100, false},
        {"[sound]\nmusic = 30\nmusic = 70\n", 70, false},
        {"[[[[sound]]]]\nmusic = 30\n[sound\nmute = true\n", 100, false},
        {"\xEF\xBB\xBF[sound]\nmusic=20\n", 20, false},
        {"\x01\x02\xFF\x00[sound]\x00=\n\n\n=\n[", 100, false},
    };
    for (const auto &c : cases) {
        WriteText("mirukaro.ini", c.file);
        LoadSettings();
        EXPECT_EQ(Music(), c.music) << c.file;
        EXPECT_EQ(GetSettingSwitch("sound", "mute", false), c.mute) << c.file;
    }
    std::filesystem::remove("mirukaro.ini");
    LoadSettings();
    EXPECT_EQ(Music(), 100);
}

TEST(Settings, AFileThatIsNoSettingsFileGivesTheDefaults) {
    ScratchFolder folder;
    std::string huge = "[sound]\nmusic = 10\n" + std::string(maxSettingsFileBytes, ';');
    WriteText("huge.ini", huge);
    std::filesystem::create_directory("folder.ini");
    for (const char *path : {"huge.ini", "folder.ini", "missing.ini"}) {
        LoadSettings(path);
        EXPECT_EQ(Music(), 100) << path;
    }
}

TEST(Settings, AChangeKeepsThePlayersLinesAndAddsWhatIsMissing) {
    ScratchFolder folder;
    WriteText("mirukaro.ini", "; my settings\n[sound]\n; quieter at night\nmusic = 30\nunknown = kept\n\n[other]\nx = 1\n");
    LoadSettings();
    ChangeSetting("sound", "music", "60", "The music's volume.");
    ChangeSetting("sound", "mute", "true", "Music off.");
    ChangeSetting("window", "scale", "whole", "Whole-number scales only.");
    EXPECT_TRUE(SettingChangesWaiting());
    ASSERT_TRUE(WriteSettingChanges());
    EXPECT_FALSE(SettingChangesWaiting());
    EXPECT_EQ(ReadText("mirukaro.ini"),
              "; my settings\n[sound]\n; quieter at night\nmusic = 60\nunknown = kept\n; Music off.\nmute = true\n\n"
              "[other]\nx = 1\n\n[window]\n; Whole-number scales only.\nscale = whole\n");
    LoadSettings();
    EXPECT_EQ(Music(), 60);
    EXPECT_TRUE(GetSettingSwitch("sound", "mute", false));
    // A file with Windows' line ends keeps them.
    WriteText("mirukaro.ini", "[sound]\r\nmusic = 30\r\n");
    LoadSettings();
    ChangeSetting("sound", "music", "0", "The music's volume.");
    ASSERT_TRUE(WriteSettingChanges());
    EXPECT_EQ(ReadText("mirukaro.ini"), "[sound]\r\nmusic = 0\r\n");
    // No file: one is made with the setting alone.
    std::filesystem::remove("mirukaro.ini");
    LoadSettings();
    ChangeSetting("sound", "mute", "true", "Music off.");
    ASSERT_TRUE(WriteSettingChanges());
    EXPECT_EQ(ReadText("mirukaro.ini"), "[sound]\n; Music off.\nmute = true\n");
}

// The player edits the file while the game runs: a change in the game writes
// its own lines into the file as it is then, and the edit stays.
TEST(Settings, AnEditMadeWhileTheGameRunsIsKept) {
    ScratchFolder folder;
    WriteText("mirukaro.ini", "[sound]\nmusic = 30\nmute = false\n");
    LoadSettings();
    WriteText("mirukaro.ini", "; edited\n[sound]\nmusic = 70\nmute = false\n[keys]\nup = W\n");
    ChangeSetting("sound", "mute", "true", "Music off.");
    ChangeSetting("sound", "mute", "false", "Music off.");
    ChangeSetting("sound", "mute", "true", "Music off.");  // the last of a setting's changes is the one written
    ASSERT_TRUE(WriteSettingChanges());
    EXPECT_EQ(ReadText("mirukaro.ini"), "; edited\n[sound]\nmusic = 70\nmute = true\n[keys]\nup = W\n");
    // Removed meanwhile: made again with the change alone.
    std::filesystem::remove("mirukaro.ini");
    ChangeSetting("sound", "music", "20", "The music's volume.");
    ASSERT_TRUE(WriteSettingChanges());
    EXPECT_EQ(ReadText("mirukaro.ini"), "[sound]\n; The music's volume.\nmusic = 20\n");
}

// A file that was left unread (too large, a folder) is never written over,
// nor one that has grown too large since; the change holds for the run.
TEST(Settings, AFileTheGameDidNotReadIsNeverWritten) {
    ScratchFolder folder;
    std::string huge = "[sound]\nmusic = 10\n" + std::string(maxSettingsFileBytes, ';');
    WriteText("mirukaro.ini", huge);
    LoadSettings();
    ChangeSetting("sound", "mute", "true", "Music off.");
    EXPECT_FALSE(WriteSettingChanges());
    EXPECT_EQ(ReadText("mirukaro.ini"), huge);
    EXPECT_TRUE(GetSettingSwitch("sound", "mute", false));
    WriteText("mirukaro.ini", "[sound]\nmusic = 30\n");
    LoadSettings();
    WriteText("mirukaro.ini", huge);
    ChangeSetting("sound", "mute", "true", "Music off.");
    EXPECT_FALSE(WriteSettingChanges());
    EXPECT_EQ(ReadText("mirukaro.ini"), huge);
    // Readable again: the change that waited is written with the next.
    WriteText("mirukaro.ini", "[sound]\nmusic = 30\n");
    ChangeSetting("sound", "music", "40", "The music's volume.");
    ASSERT_TRUE(WriteSettingChanges());
    EXPECT_EQ(ReadText("mirukaro.ini"), "[sound]\nmusic = 40\n; Music off.\nmute = true\n");
}
