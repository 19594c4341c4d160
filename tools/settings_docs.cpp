// Prints the list of mirukaro.ini's settings from the game's own table
// (platform/sdl/sdl_settings.h) as one of the documents that list them has it:
//
//   settings-docs readme     the table in README.md (Markdown)
//   settings-docs man        the list in packaging/mirukaro.6 (roff)
//   settings-docs windows    the list in packaging/windows/README.txt (plain text)
//
// scripts/settings-docs.sh writes each document's list from it, or checks it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sdl_keyboard.h"
#include "sdl_settings.h"

namespace {

enum Document { DOCUMENT_README, DOCUMENT_MAN, DOCUMENT_WINDOWS };

// Words in the document's own manner: code in backticks in Markdown, lists
// that end in "and" or "or" elsewhere, and slashes between choices in plain text.
struct Style {
    Document document;

    std::string Code(const std::string &text) const {
        return document == DOCUMENT_README ? "`" + text + "`" : text;
    }

    std::string Join(const std::vector<std::string> &items, const char *between) const {
        std::string text;
        for (size_t i = 0; i < items.size(); ++i) text += (i > 0 ? between : "") + Code(items[i]);
        return text;
    }

    // "a, b and c", with last for "and"; in Markdown "a, b, c".
    std::string Prose(const std::vector<std::string> &items, const char *last) const {
        if (document == DOCUMENT_README || items.size() < 2) return Join(items, ", ");
        std::vector<std::string> most(items.begin(), items.end() - 1);
        return Join(most, ", ") + " " + last + " " + Code(items.back());
    }

    std::string Choices(const std::vector<std::string> &items) const {
        return document == DOCUMENT_WINDOWS ? Join(items, " / ") : Prose(items, "or");
    }
};

const char *const counts[] = {"no", "one", "two", "three", "four"};
static_assert(maxBoundKeys < 5, "the number of keys in words");

std::vector<std::string> KeysOf(const SettingRow &row) {
    if (row.key) return {row.key};
    std::vector<std::string> keys;
    for (const KeyActionRow &action : keyActions) keys.push_back(action.name);
    return keys;
}

std::vector<std::string> ChoicesOf(const SettingRow &row) {
    std::vector<std::string> values;
    for (int i = 0; row.choices[i].value; ++i) values.push_back(row.choices[i].value);
    return values;
}

// The values a setting takes; for a row of each action, what each action's takes.
std::string Values(const SettingRow &row, const Style &style) {
    switch (row.kind) {
    case SETTING_NUMBER:
        return std::to_string(row.low) + " to " + std::to_string(row.high) +
               (row.step > 1 ? " in steps of " + std::to_string(row.step) : "");
    case SETTING_CHOICE: return style.Choices(ChoicesOf(row));
    case SETTING_KEYS:
        return std::string("up to ") + counts[maxBoundKeys] + " SDL key names, comma-separated, or " + style.Code("none");
    case SETTING_BUTTON: return "one SDL controller button name";
    case SETTING_TEXT: return "text of up to " + std::to_string(row.high) + " characters";
    case SETTING_DEED: break;
    }
    return "";
}

std::string Default(const SettingRow &row, const Style &style) {
    switch (row.kind) {
    case SETTING_NUMBER: return style.Code(std::to_string(row.byDefault));
    case SETTING_CHOICE:
        if (row.systemDefault) return std::string(row.systemDefaultWords) + " (" + style.Choices(ChoicesOf(row)) + ")";
        return style.Code(row.choices[row.byDefault].value);
    case SETTING_KEYS: {
        std::vector<std::string> names;
        for (const KeyActionRow &action : keyActions) names.push_back(SDL_GetKeyName(action.defaultKey));
        return style.Prose(names, "and");
    }
    case SETTING_BUTTON:
        // Each document tells the controller's buttons beside the keys.
        return style.document == DOCUMENT_README ? "the default buttons (see *Gamepad*)"
               : style.document == DOCUMENT_MAN  ? "the buttons under KEYS"
                                                 : "the buttons under Keys";
    case SETTING_TEXT: return row.systemDefaultWords ? row.systemDefaultWords : "empty";
    case SETTING_DEED: break;
    }
    return "";
}

// A deed's line is the menu's alone: no setting of the file.
bool InFile(const SettingRow &row) { return row.kind != SETTING_DEED; }

// Where the row is in the menu: its English label, or the first and last
// of its actions' labels.
std::string MenuLine(const SettingRow &row) {
    if (row.shown == SHOWN_IN_FILE) return "(not in the menu)";
    std::string line = row.key ? row.english
                               : std::string(row.english) + keyActions[0].english + " … " + row.english +
                                     keyActions[keyActionCount - 1].english;
    return row.shown == SHOWN_IN_MENU ? line + " (not in the browser's panel)" : line;
}

void PrintReadme() {
    Style style{DOCUMENT_README};
    std::printf("| section | key | values | default | in the F1 menu |\n|---|---|---|---|---|\n");
    for (int i = 0; i < settingRowCount; ++i) {
        const SettingRow &row = settingRows[i];
        if (!InFile(row)) continue;
        std::printf("| `[%s]` | %s | %s | %s | %s |\n", row.section, style.Join(KeysOf(row), ", ").c_str(),
                    Values(row, style).c_str(), Default(row, style).c_str(), MenuLine(row).c_str());
    }
}

// roff takes a minus sign for a hyphen unless it is escaped.
std::string Roff(const std::string &text) {
    std::string escaped;
    for (char c : text) escaped += c == '-' ? "\\-" : std::string(1, c);
    return escaped;
}

void PrintMan() {
    Style style{DOCUMENT_MAN};
    std::printf(".RS\n");
    for (int i = 0; i < settingRowCount; ++i) {
        const SettingRow &row = settingRows[i];
        if (!InFile(row)) continue;
        std::string text =
            row.key ? std::string(row.english) + ": " + Values(row, style) : "Each " + Values(row, style);
        std::printf(".TP\n.B [%s] %s\n%s; by default %s.\n", row.section, Roff(style.Join(KeysOf(row), ", ")).c_str(),
                    Roff(text).c_str(), Roff(Default(row, style)).c_str());
    }
    std::printf(".RE\n");
}

// Prints text after a first line's head, in lines of at most 78 characters,
// the next ones indented as far as the head.
void PrintWrapped(const std::string &head, const std::string &text) {
    constexpr size_t width = 78;
    std::string line = head;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(start, end - start);
        if (line.size() > head.size() && line.size() + 1 + word.size() > width) {
            std::printf("%s\n", line.c_str());
            line = std::string(head.size(), ' ');
        } else if (line.size() > head.size()) {
            line += ' ';
        }
        line += word;
        start = end + 1;
    }
    std::printf("%s\n", line.c_str());
}

void PrintWindows() {
    Style style{DOCUMENT_WINDOWS};
    const char *section = "";
    for (int i = 0; i < settingRowCount; ++i) {
        const SettingRow &row = settingRows[i];
        if (!InFile(row)) continue;
        std::string head = std::strcmp(section, row.section) == 0 ? "" : std::string("[") + row.section + "]";
        section = row.section;
        head = "  " + head + std::string(10 - head.size(), ' ');
        std::string text = style.Join(KeysOf(row), ", ") + " = " + (row.key ? "" : "each ") + Values(row, style) +
                           "; by default " + Default(row, style);
        PrintWrapped(head, text);
    }
}

}  // namespace

int main(int argc, char **argv) {
    const char *document = argc == 2 ? argv[1] : "";
    if (std::strcmp(document, "readme") == 0) PrintReadme();
    else if (std::strcmp(document, "man") == 0) PrintMan();
    else if (std::strcmp(document, "windows") == 0) PrintWindows();
    else {
        std::fprintf(stderr, "usage: settings-docs readme|man|windows\n");
        return 2;
    }
    return 0;
}
