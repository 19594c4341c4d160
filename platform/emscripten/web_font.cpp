// The default font in the browser: the page ships a Japanese face cut down to
// the glyphs the game draws (scripts/web-font.py), at a fixed place in the
// module's file system. Nothing to search for, and no thread.
#include "platform.h"
#include "sdl_internal.h"

namespace {

const char fontFile[] = "/fonts/mirukaro-gothic.ttf";
bool searched = false;

}  // namespace

// Always true: without the face, texts are skipped (logged).
bool InitFonts() {
    if (!searched && UseFontFile(fontFile)) {
        LogMessage("default font: Mirukaro Gothic (%s)", fontFile);
        RenderNamedTexts();
    }
    searched = true;
    return true;
}

void WaitForFontSearch() {}
