// The process in a page: the module the page starts, with no pipes, no
// console and no command line of its own, in the browser's language.
#include <emscripten.h>

#include <cstdlib>

#include "language_tag.h"
#include "system.h"

namespace {

// The browser's first language, as a malloc'd tag ("ja-JP"), or null.
EM_JS(char *, BrowserLanguage, (), {
    const tag = (navigator.languages && navigator.languages[0]) || navigator.language || '';
    if (!tag) return 0;
    const length = lengthBytesUTF8(tag) + 1;
    const text = _malloc(length);
    stringToUTF8(tag, text, length);
    return text;
});

}  // namespace

void SysStartProcess() {}

std::vector<std::string> SysCommandLine(int argc, char **argv) { return std::vector<std::string>(argv, argv + argc); }

void SysUseBinaryOutput() {}

bool SysExplainInOwnConsole(const char *) { return false; }

std::string SysPreferredLanguage() {
    char *tag = BrowserLanguage();
    if (!tag) return "";
    std::string language = PrimaryLanguage(tag);
    std::free(tag);
    return language;
}
