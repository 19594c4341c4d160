// The search for the default font runs on its own thread: a font search
// (fontconfig's start-up) takes as long as opening the window, so the two overlap.
#include <string>
#include <thread>

#include "platform.h"
#include "sdl_internal.h"

namespace {

std::thread fontSearch;

void SearchFonts() {
    std::string family;
    std::string file = FindDefaultFontFile(family);
    if (file.empty() || !UseFontFile(file)) return;
    LogMessage("default font: %s (%s)", family.c_str(), file.c_str());
}

}  // namespace

bool InitFonts() {
    WaitForFontSearch();
    return StartBackendThread(fontSearch, SearchFonts, "font");
}

void WaitForFontSearch() {
    if (fontSearch.joinable()) fontSearch.join();
}
