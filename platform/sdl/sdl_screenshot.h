// Screenshots (F12), where there are threads or not (sdl/desktop/, or
// sdl/browser/, which has none). Not part of the platform API.
#pragma once

#include <string>

// Copies the back screen at once and writes it as a PNG.
void TakeScreenshot();
void EndScreenshots();
// Once a screenshot is written, or failed: true, once, with its file's name
// (empty when it failed), for the notice that says so.
bool TakeScreenshotOutcome(std::string &name);
