// The images and tracks the game names before InitPlatform, read, decoded and
// checked on worker threads while the window opens. Each load then takes its
// file's result instead of reading it: the same result, handle and log line
// as a load from disk, only without the wait.
#pragma once

#include <string>

#include "image_loader.h"
#include "sound_mixer.h"

constexpr int maxPreloads = 16;

// Names a file to read ahead; before StartPreloads. A name given twice counts
// once, and names beyond maxPreloads are simply loaded when asked for.
void AddImagePreload(const char *path);
void AddSoundPreload(const char *path);
// Starts the workers on what was named (one a spare core, at most four);
// InitPlatform, once the log is open. Without a thread to be had, each load
// does its own work as it comes.
void StartPreloads();
// Takes the named image's result, waiting for it or doing the work here if no
// worker has begun it; false when path was not named or was taken already
// (the caller then loads it itself). ok and why are the decode's result.
bool TakePreloadedImage(const char *path, bool &ok, DecodedImage &image, std::string &why);
bool TakePreloadedSound(const char *path, bool &ok, CheckedSound &sound, std::string &why);
// Waits for the workers and drops what was not taken; forgets every name.
// EndPlatform, and a failed InitPlatform.
void EndPreloads();
