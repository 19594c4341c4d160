// The browser keeps F12 for itself (the page never passes it to the game),
// and a page has no folder to write a screenshot into.
#include "sdl_internal.h"

void TakeScreenshot() {}
void EndScreenshots() {}
