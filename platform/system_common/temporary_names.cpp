/*
 * Builds and recognises temporary file names; TemporaryName and IsTemporaryName both take the
 * prefix from TemporaryNamePrefix and share one suffix, so they must change together.
 */
#include "temporary_names.h"

namespace {

const char tagLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t tagLetterCount = sizeof tagLetters - 1;

}  // namespace

const char temporaryNameSuffix[] = ".tmp";

std::string TemporaryNamePrefix(const std::string &base) { return "." + base + "."; }

std::string TemporaryName(const std::string &base, const std::string &tag) {
    return TemporaryNamePrefix(base) + tag + temporaryNameSuffix;
}

std::string TemporaryTag(const unsigned char (&noise)[temporaryTagLength]) {
    std::string tag;
    // The remainder maps any byte into the 36 characters: 38 gives index 2, a 'c'.
    for (unsigned char byte : noise) tag += tagLetters[byte % tagLetterCount];
    return tag;
}

void FillNoiseFromSeed(uint64_t seed, unsigned char (&noise)[temporaryTagLength]) {
    uint64_t mixed = seed * 0x9E3779B97F4A7C15ull;
    for (unsigned char &byte : noise) {
        // Multiplying carries only upwards, so the shift brings high bits down first and the
        // output byte comes from the top.
        mixed ^= mixed >> 29;
        mixed *= 0xBF58476D1CE4E5B9ull;
        byte = static_cast<unsigned char>(mixed >> 56);
    }
}

bool IsTemporaryName(const std::string &name, const std::string &base) {
    std::string prefix = TemporaryNamePrefix(base);
    size_t suffixLength = sizeof temporaryNameSuffix - 1;
    // The length test keeps prefix and suffix from sharing a dot: for base "a", ".a.tmp" has 6
    // characters, not more than 3 + 4, and is refused.
    if (name.size() <= prefix.size() + suffixLength || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffixLength, suffixLength, temporaryNameSuffix) != 0)
        return false;
    std::string tag = name.substr(prefix.size(), name.size() - prefix.size() - suffixLength);
    bool letters = tag.size() == temporaryTagLength && tag.find_first_not_of(tagLetters) == std::string::npos;
    bool digits = tag.size() <= 10 && tag.find_first_not_of("0123456789") == std::string::npos;
    return letters || digits;
}
