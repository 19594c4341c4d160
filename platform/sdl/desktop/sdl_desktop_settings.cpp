// The settings file written on a thread of its own, so that a change (a press
// of M, a step in the menu) never waits for the disk on the frame loop: the
// write reads the file, puts the changes in and makes it durable with fsync.
// One writer at a time; changes noted while it writes are written by it before
// it ends.
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "platform.h"
#include "sdl_settings.h"
#include "settings.h"

namespace {

std::mutex writerGuard;
std::condition_variable writerDone;
bool writing = false;
bool threadRefused = false;  // logged once

void WriteWhileChangesWait() {
    for (;;) {
        bool written = WriteSettingChanges();
        std::lock_guard<std::mutex> lock(writerGuard);
        // A failed write keeps its changes for the next change to try again.
        if (!written || !SettingChangesWaiting()) {
            writing = false;
            writerDone.notify_all();
            return;
        }
    }
}

}  // namespace

void KeepSettingChanges() {
    {
        std::lock_guard<std::mutex> lock(writerGuard);
        if (writing) return;  // the writer takes the change up before it ends
        try {
            std::thread(WriteWhileChangesWait).detach();
            writing = true;
            return;
        } catch (const std::exception &error) {
            if (!threadRefused) LogError("settings written on the game's thread: cannot start a thread: %s", error.what());
            threadRefused = true;
        }
    }
    WriteSettingChanges();
}

void WaitForSettingWrites() {
    std::unique_lock<std::mutex> lock(writerGuard);
    writerDone.wait(lock, [] { return !writing; });
}
