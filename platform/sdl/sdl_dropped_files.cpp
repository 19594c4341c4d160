// Files dropped onto the window (SDL_DROPFILE, or the page's replay in the
// browser), or handed over by another copy started with one: the last one is
// kept until the game takes it.
#include "sdl_dropped_files.h"

#include <cstring>
#include <string>

#include "platform.h"
#include "sdl_system_desktop.h"

namespace {
std::string dropped;
}  // namespace

void NoteDroppedFile(const char *path) { dropped = path ? path : ""; }

void TakeFileOfAnotherCopy() {
    std::string file;
    if (!AnswerAnotherCopy(file)) return;
    LogMessage("another copy asked to come forward%s%s", file.empty() ? "" : ", with ", file.c_str());
    if (!file.empty()) NoteDroppedFile(file.c_str());
}

bool TakeDroppedFile(char *path, int size) {
    if (dropped.empty() || size <= 0) return false;
    bool fits = dropped.size() < static_cast<size_t>(size);
    if (fits) std::memcpy(path, dropped.c_str(), dropped.size() + 1);
    dropped.clear();
    return fits;
}
