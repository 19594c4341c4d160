// The files a process keeps in memory once SysKeepWritesInMemory was called,
// the same on every system: each system layer's file calls ask here first.
// A path is kept as the game names it (relative to the working directory).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "system.h"

// Whether writes are kept in memory now.
bool KeepingWritesInMemory();
void StartKeepingWritesInMemory();

// What the memory knows of path.
enum KeptFile {
    KEPT_NOTHING,  // never written here: the disk has it (or not)
    KEPT_BYTES,    // written: bytes holds it
    KEPT_REMOVED,  // removed here: it is missing
};
KeptFile FindKeptFile(const char *path, const std::vector<unsigned char> *&bytes);
void KeepFile(const char *path, const void *bytes, size_t size);
void ForgetKeptFile(const char *path);

// The reads of a system layer while writes are kept in memory: true when the
// memory answers for path (the results as SysReadWholeFile's and
// SysReadFileStart's), false when the disk is to be read.
bool ReadKeptWholeFile(const char *path, size_t maxBytes, std::vector<unsigned char> &bytes, std::string &why,
                       bool &ok);
bool ReadKeptFileStart(const char *path, void *buffer, size_t size, size_t &got, SysReadResult &result);
