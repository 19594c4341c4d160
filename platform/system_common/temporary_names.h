// The names of the temporary files a record's replace writes beside it, the
// same on every system: ".NAME." + a tag of 12 letters and digits + ".tmp".
// Shared by the system layers (SysReplaceFile makes them,
// SysRemoveStaleTemporaryFiles knows them again).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t temporaryTagLength = 12;

// The temporary file's name for base (a file name without folder) and tag.
std::string TemporaryName(const std::string &base, const std::string &tag);
// The part of the name before the tag and the part after it, for a search of a folder.
std::string TemporaryNamePrefix(const std::string &base);
extern const char temporaryNameSuffix[];

// A tag from temporaryTagLength bytes of system randomness.
std::string TemporaryTag(const unsigned char (&noise)[temporaryTagLength]);
// Fills noise from seed where the system has no randomness to give: still
// unpredictable enough with an exclusive create behind it.
void FillNoiseFromSeed(uint64_t seed, unsigned char (&noise)[temporaryTagLength]);

// Whether name is one of our temporary files for base: a tag of TemporaryTag's
// letters, or the process number that older versions put there.
bool IsTemporaryName(const std::string &name, const std::string &base);
