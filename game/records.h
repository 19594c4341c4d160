// The best-time files: four bytes each, a little-endian signed frame count.
#pragma once

#include <cstdint>

// Reads a record file; 0 when it is missing, unreadable or shorter than 4 bytes.
int32_t ReadRecordFile(const char *name);
// Replaces a record file atomically (through a symlink, in place where the
// folder is read-only); false (and logged) when it could not.
bool WriteRecordFile(const char *name, int32_t value);
// Reads the current difficulty's record into bestRecord.
void ReadBestRecord();
// Writes frameCount as the current difficulty's record if it beats bestRecord;
// skipped (and logged) when the stored record exists but cannot be read. True
// when it wrote that new best.
bool ImproveBestRecord();
// Sets the records of all three difficulties to 0.
void EraseBestRecords();
// Removes what interrupted record writes left behind; called at start-up, once
// the platform holds the single-copy lock (it does nothing without it).
void RemoveStaleRecordFiles();
