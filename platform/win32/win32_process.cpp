// The process on Windows: its start, its arguments in UTF-8 and its console.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "language_tag.h"
#include "system.h"
#include "win32_text.h"

// A write to a pipe whose reader has gone fails with an error here already:
// nothing to set up.
void SysStartProcess() {}

void SysUseBinaryOutput() { _setmode(_fileno(stdout), _O_BINARY); }

bool SysExplainInOwnConsole(const char *text) {
    // A console program started from Explorer gets a console of its own,
    // which has no other process in it and closes when the program ends.
    DWORD processes[2];
    if (GetConsoleProcessList(processes, 2) != 1) return false;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE), output = GetStdHandle(STD_OUTPUT_HANDLE);
    std::wstring wide;
    WidenUtf8(text, wide);
    wide += L"\r\nPress any key to close this window.\r\n";
    DWORD written = 0;
    WriteConsoleW(output, wide.c_str(), static_cast<DWORD>(wide.size()), &written, nullptr);
    FlushConsoleInputBuffer(input);
    for (;;) {
        INPUT_RECORD record;
        DWORD read = 0;
        if (!ReadConsoleInputW(input, &record, 1, &read) || read == 0) break;
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) break;
    }
    return true;
}

std::vector<std::string> SysCommandLine(int argc, char **argv) {
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        // The game works in its own folder (SysUseGameFolder): a file named
        // from the folder it was started in is given by its full path.
        std::wstring argument = wide[i], full(32768, L'\0');
        bool relative = !argument.empty() && argument[0] != L'-' && argument[0] != L'\\' && argument[0] != L'/' &&
                        !(argument.size() > 1 && argument[1] == L':');
        DWORD length = 0;
        if (i > 0 && relative && GetFileAttributesW(argument.c_str()) != INVALID_FILE_ATTRIBUTES)
            length = GetFullPathNameW(argument.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
        if (length > 0 && length < full.size()) argument.assign(full.data(), length);
        arguments.push_back(NarrowToUtf8(argument.c_str()));
    }
    LocalFree(wide);
    return arguments;
}


// The language of the user's interface (what Settings > Time & language shows),
// by its ISO 639 name.
std::string SysPreferredLanguage() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
    if (GetLocaleInfoW(locale, LOCALE_SISO639LANGNAME, name, LOCALE_NAME_MAX_LENGTH) == 0) return "";
    std::string tag;
    for (const wchar_t *c = name; *c && *c < 128; ++c) tag += static_cast<char>(*c);
    return PrimaryLanguage(tag);
}
