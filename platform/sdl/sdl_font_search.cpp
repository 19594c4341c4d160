// The search for the default font runs on its own thread, beside SDL's video
// start: a font search (fontconfig's start-up) takes about as long. The
// glyphs of the first screen's texts are rendered there too.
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
    RenderNamedTexts();
}

}  // namespace

bool InitFonts() {
    WaitForFontSearch();
    return StartBackendThread(fontSearch, SearchFonts, "font");
}

void WaitForFontSearch() {
    if (fontSearch.joinable()) fontSearch.join();
}
