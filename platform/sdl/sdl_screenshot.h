// Screenshots (F12), where there are threads or not (sdl/desktop/, or
// sdl/browser/, which has none). Not part of the platform API.
#pragma once

// Copies the back screen at once and writes it as a PNG.
void TakeScreenshot();
void EndScreenshots();
