// The Win32 system layer (platform/win32/): files by UTF-8 names, the record's
// replace and its refusals, the sweep of crash leftovers, the log, the lock
// and the clock. Each test runs in a scratch folder of its own.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures.h"
#include "system.h"

namespace {

// The same name in two encodings: UTF-8 for the system layer, wide for the direct Win32 calls. A
// test writes through one and checks through the other, so the two must be changed together.
const char recordName[] = "セーブデータ2.dat";
const wchar_t recordWide[] = L"セーブデータ2.dat";

// Lists the current folder, subfolders included, in whatever order the system gives. Compare the
// whole list only where one entry is expected; otherwise count names. A search that fails gives an
// empty list too.
std::vector<std::wstring> FolderNames() {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(L"*", &entry);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::wstring name = entry.cFileName;
        // Windows reports these two entries for an ordinary folder; left in, they would upset the
        // exact comparisons and the counts.
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return names;
}

// A file that cannot be opened reads as empty, so comparing with non-empty bytes also proves that
// the file exists.
std::vector<unsigned char> ReadWide(const wchar_t *name) {
    std::vector<unsigned char> bytes;
    HANDLE file = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    unsigned char buffer[256];
    // At the end of a file ReadFile succeeds with a count of zero, so the loop must test the count
    // as well as the result.
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    CloseHandle(file);
    return bytes;
}

// Makes the file, or empties one that is there. It returns void because ASSERT_NE needs that; a
// failed assertion leaves this helper only, and the calling test goes on.
void WriteWide(const wchar_t *name, const std::vector<unsigned char> &bytes) {
    HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

TEST(Win32Files, ReplaceWritesUnderTheWideNameAndLeavesNothingBehind) {
    ScratchFolder folder;
    std::string why;
    const unsigned char first[4] = {0xb8, 0, 0, 0}, second[4] = {0x10, 0x27, 0, 0};
    // The first replace has no file to replace and the second finds one, so both ways are tried
    // under the same name.
    ASSERT_EQ(SysReplaceFile(recordName, first, 4, why), SYS_WRITE_OK) << why;
    EXPECT_EQ(ReadWide(recordWide), std::vector<unsigned char>(first, first + 4));
    ASSERT_EQ(SysReplaceFile(recordName, second, 4, why), SYS_WRITE_OK) << why;
    EXPECT_EQ(ReadWide(recordWide), std::vector<unsigned char>(second, second + 4));
    EXPECT_EQ(FolderNames(), std::vector<std::wstring>{recordWide});

    // The buffer is larger than the file: reaching the end early still counts as success, and got
    // tells how much of it was filled.
    unsigned char read[8] = {};
    size_t got = 0;
    ASSERT_EQ(SysReadFileStart(recordName, read, sizeof read, got, why), SYS_READ_OK) << why;
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(read[0], 0x10);
    std::vector<unsigned char> whole;
    // The limit is inclusive: a file of 4 bytes passes with a limit of 4 and is refused with 3.
    ASSERT_TRUE(SysReadWholeFile(recordName, 4, whole, why)) << why;
    EXPECT_EQ(whole.size(), 4u);
    EXPECT_FALSE(SysReadWholeFile(recordName, 3, whole, why));
    EXPECT_NE(why.find("too large"), std::string::npos) << why;
}

TEST(Win32Files, ReadsTellMissingFromUnreadable) {
    ScratchFolder folder;
    CreateDirectoryW(L"folder.dat", nullptr);
    WriteWide(L"short.dat", {1, 2});
    struct Case {
        const char *name;
        SysReadResult want;
        size_t got;
    } cases[] = {
        {"missing.dat", SYS_READ_MISSING, 0},
        {"no-such-folder/missing.dat", SYS_READ_MISSING, 0},
        {"folder.dat", SYS_READ_UNREADABLE, 0},
        {"NUL", SYS_READ_UNREADABLE, 0},  // a device, never read
        {"short.dat", SYS_READ_OK, 2},
        {"\xff\xfe.dat", SYS_READ_UNREADABLE, 0},  // not UTF-8
    };
    for (const Case &c : cases) {
        unsigned char buffer[4];
        // Starts at a value no case expects, so that a call which fails without setting the count
        // to 0 is noticed.
        size_t got = 99;
        std::string why;
        EXPECT_EQ(SysReadFileStart(c.name, buffer, sizeof buffer, got, why), c.want) << c.name << ": " << why;
        EXPECT_EQ(got, c.got) << c.name;
    }
    // A folder or a device is no file, as the player is told.
    for (const char *other : {"folder.dat", "NUL"}) {
        unsigned char buffer[4];
        size_t got = 0;
        std::string why;
        // Starts as the other reason, so the expected one can only come from the call itself.
        SysUnreadable unreadable = SYS_UNREADABLE_FAILED;
        EXPECT_EQ(SysReadFileStart(other, buffer, sizeof buffer, got, why, unreadable), SYS_READ_UNREADABLE);
        EXPECT_EQ(unreadable, SYS_UNREADABLE_NOT_A_FILE) << other;
    }
}

TEST(Win32Files, ReplaceRefusesFoldersReadOnlyFilesAndDevices) {
    ScratchFolder folder;
    CreateDirectoryW(recordWide, nullptr);
    const unsigned char bytes[4] = {1, 0, 0, 0};
    std::string why;
    EXPECT_EQ(SysReplaceFile(recordName, bytes, 4, why), SYS_WRITE_REFUSED);
    EXPECT_EQ(why, "is a folder");
    // The folder must go before a file can take the same name below.
    RemoveDirectoryW(recordWide);

    WriteWide(recordWide, {7, 0, 0, 0});
    SetFileAttributesW(recordWide, FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(SysReplaceFile(recordName, bytes, 4, why), SYS_WRITE_REFUSED);
    EXPECT_EQ(why, "read-only");
    // A refusal must leave the old content whole: the first byte is still 7, not the 1 that was
    // offered.
    EXPECT_EQ(ReadWide(recordWide), (std::vector<unsigned char>{7, 0, 0, 0}));
    // Windows will not delete a file while it is read-only, which would hinder clearing the folder
    // away.
    SetFileAttributesW(recordWide, FILE_ATTRIBUTE_NORMAL);

    EXPECT_EQ(SysReplaceFile("NUL", bytes, 4, why), SYS_WRITE_REFUSED) << why;
    // The byte 0xc3 opens a two-byte UTF-8 sequence, but "(" is 0x28, outside the 0x80 to 0xbf a
    // second byte may have, so the name cannot be converted.
    EXPECT_EQ(SysReplaceFile("\xc3(.dat", bytes, 4, why), SYS_WRITE_REFUSED);
}

TEST(Win32Files, ReplaceThroughALinkWritesBesideItsTargetAndKeepsTheLink) {
    ScratchFolder folder;
    CreateDirectoryW(L"elsewhere", nullptr);
    WriteWide(L"elsewhere\\target.dat", {1, 0, 0, 0});
    // Wine says yes and makes none; its own links are tried by e2e_game.sh.
    if (!CreateSymbolicLinkW(recordWide, L"elsewhere\\target.dat", 0) ||
        GetFileAttributesW(recordWide) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "no symbolic links can be made here";
    const unsigned char bytes[4] = {0xb8, 0, 0, 0};
    std::string why;
    ASSERT_EQ(SysReplaceFile(recordName, bytes, 4, why), SYS_WRITE_OK) << why;
    EXPECT_EQ(ReadWide(L"elsewhere\\target.dat"), std::vector<unsigned char>(bytes, bytes + 4));
    // GetFileAttributesW describes the link and not its target, so the reparse flag is lost if a
    // plain file has taken the link's place.
    EXPECT_NE(GetFileAttributesW(recordWide) & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << "the link was replaced";
    // FolderNames sees only the current folder, so the test steps into the target's. It must step
    // back out afterwards, as Windows will not remove a folder that is a process's current one.
    SetCurrentDirectoryW(L"elsewhere");
    EXPECT_EQ(FolderNames(), std::vector<std::wstring>{L"target.dat"}) << "a temporary file was left";
    SetCurrentDirectoryW(L"..");
}

TEST(Win32Files, StaleTemporaryFilesGoOnlyUnderTheLockAndOnlyOurs) {
    ScratchFolder folder;
    const std::vector<std::wstring> ours = {L".セーブデータ2.dat.abcdefghij12.tmp"};
    // Each differs from the swept name in one respect: a tag of five letters, another record's
    // name, no leading dot.
    const std::vector<std::wstring> others = {L".セーブデータ2.dat.short.tmp", L".セーブデータ1.dat.abcdefghij12.tmp",
                                              L"セーブデータ2.dat.abcdefghij12.tmp"};
    for (const std::wstring &name : ours) WriteWide(name.c_str(), {1});
    for (const std::wstring &name : others) WriteWide(name.c_str(), {1});
    // Without the lock another running copy might still be writing such a file, so nothing may go:
    // all 1 + 3 names must remain.
    SysRemoveStaleTemporaryFiles(recordName);
    EXPECT_EQ(FolderNames().size(), ours.size() + others.size()) << "swept without the lock";

    std::string why;
    // The process number keeps test runs going on at once from holding each other's lock.
    std::string lockName = "mirukaro-test-sweep-" + std::to_string(GetCurrentProcessId());
    ASSERT_EQ(SysTakeSingleCopyLock(lockName.c_str(), why), SYS_LOCK_TAKEN) << why;
    SysRemoveStaleTemporaryFiles(recordName);
    SysReleaseSingleCopyLock();
    std::vector<std::wstring> left = FolderNames();
    for (const std::wstring &name : ours) EXPECT_EQ(std::count(left.begin(), left.end(), name), 0);
    for (const std::wstring &name : others) EXPECT_EQ(std::count(left.begin(), left.end(), name), 1);
}

TEST(Win32Files, LogIsMadeAnewAndNewFilesNeverOverwrite) {
    ScratchFolder folder;
    // Longer than the new text on purpose: written over without emptying, "old!!" would become
    // "a\nb!!".
    WriteWide(L"Log.txt", {'o', 'l', 'd', '!', '!'});
    SetFileAttributesW(L"Log.txt", FILE_ATTRIBUTE_READONLY);
    std::string why;
    FILE *log = SysCreateLogFile("Log.txt", why);
    ASSERT_NE(log, nullptr) << why;
    std::fputs("a\nb", log);
    // Closing comes before the reading: it flushes the buffered text, and ReadWide's share mode
    // does not admit a handle still open for writing.
    std::fclose(log);
    EXPECT_EQ(ReadWide(L"Log.txt"), (std::vector<unsigned char>{'a', '\n', 'b'})) << "not binary, or not emptied";

    CreateDirectoryW(L"folder", nullptr);
    EXPECT_EQ(SysCreateLogFile("folder", why), nullptr);
    EXPECT_EQ(why, "is a folder");

    // Tells a name already in use from other failures. The call above the second check left it
    // true, so that check also proves a success clears it.
    bool taken = false;
    EXPECT_EQ(SysCreateNewFile("Log.txt", taken, why), nullptr);
    EXPECT_TRUE(taken);
    FILE *shot = SysCreateNewFile("mirukaro-スクリーン.png", taken, why);
    ASSERT_NE(shot, nullptr) << why;
    EXPECT_FALSE(taken);
    std::fclose(shot);
    EXPECT_NE(GetFileAttributesW(L"mirukaro-スクリーン.png"), INVALID_FILE_ATTRIBUTES);
}

TEST(Win32Lock, HeldByAnotherHolderOfTheNameUntilItLetsGo) {
    std::string name = "ゲーム-test-" + std::to_string(GetCurrentProcessId());
    // The game's own name for it, which no other program takes by chance.
    std::wstring wide = L"Local\\Mirukaro.ゲーム-test-" + std::to_wstring(GetCurrentProcessId());
    // Created without being owned, so the mutex's mere existence must count as held. Ownership
    // would prove little here, since a thread may take its own mutex again.
    HANDLE other = CreateMutexW(nullptr, FALSE, wide.c_str());  // as another copy would hold it
    ASSERT_NE(other, nullptr);
    std::string why;
    EXPECT_EQ(SysTakeSingleCopyLock(name.c_str(), why), SYS_LOCK_HELD);
    EXPECT_FALSE(SysHoldsSingleCopyLock());
    // A named mutex lasts until its last handle closes. The refused attempt must therefore have
    // kept none, or the next one would find the name still in use.
    CloseHandle(other);
    EXPECT_EQ(SysTakeSingleCopyLock(name.c_str(), why), SYS_LOCK_TAKEN) << why;
    EXPECT_TRUE(SysHoldsSingleCopyLock());
    SysReleaseSingleCopyLock();
    EXPECT_FALSE(SysHoldsSingleCopyLock());
    // Windows reads a backslash in a mutex name as the end of a namespace prefix, so passed on as
    // it is this name would fail.
    EXPECT_EQ(SysTakeSingleCopyLock("back\\slash", why), SYS_LOCK_TAKEN) << why;
    SysReleaseSingleCopyLock();
}

TEST(Win32Clock, SleepsNeverEndEarly) {
    SysStartPreciseTimer();
    int64_t last = SysNow();
    // Nanoseconds: none, 1 ms, 4 ms and a sixtieth of a second. Only earliness is checked, since
    // how late a sleep ends depends on the system's load.
    for (int64_t wait : {0, 1000000, 4000000, 16666667}) {
        int64_t until = SysNow() + wait;
        SysSleepUntil(until);
        int64_t now = SysNow();
        EXPECT_GE(now, until) << "a sleep of " << wait << " ns ended early";
        EXPECT_GE(now, last);
        last = now;
    }
    SysSleepUntil(SysNow() - 1000000);  // in the past: at once
    SysEndPreciseTimer();
}
