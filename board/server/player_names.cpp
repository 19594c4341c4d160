/*
 * Turns the bytes a player typed into a tidy name, or gives a reason to refuse them. The checks
 * run in order: size, valid UTF-8, NFKC, a walk over the normalised characters, then the trimmed
 * ends and the length. The order matters, as normalising and walking expect valid UTF-8.
 */
#include "player_names.h"

#include <unictype.h>
#include <uninorm.h>
#include <unistr.h>

#include <cstdlib>
#include <memory>

namespace {

// A name is refused for the first of its characters in one of these.
struct RefusedKind {
    const uc_general_category_t *category;
    const char *why;
};
const RefusedKind refusedKinds[] = {
    {&UC_CATEGORY_Cc, "the name has a control character"},
    {&UC_CATEGORY_Cf, "the name has an invisible formatting character (such as a right-to-left override)"},
    {&UC_CATEGORY_Co, "the name has a private-use character"},
    {&UC_CATEGORY_Cs, "the name has a character that does not exist"},
    {&UC_CATEGORY_Cn, "the name has a character that does not exist"},
    {&UC_CATEGORY_Zl, "the name has a line break"},
    {&UC_CATEGORY_Zp, "the name has a line break"},
};

// A name longer than this in bytes cannot be 16 characters, even after NFKC.
constexpr size_t maxInputBytes = 256;

}  // namespace

bool NormalisePlayerName(const std::string &input, std::string &name, std::string &why) {
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(input.data());
    if (input.size() > maxInputBytes) {
        why = "the name is longer than 16 characters";
        return false;
    }
    if (u8_check(bytes, input.size()) != nullptr) {
        why = "the name is not valid UTF-8 text";
        return false;
    }
    size_t length = 0;
    // Given no buffer, u8_normalize returns one from malloc, so std::free must release it,
    // whichever return is taken.
    std::unique_ptr<uint8_t, decltype(&std::free)> normal(
        u8_normalize(UNINORM_NFKC, bytes, input.size(), nullptr, &length), &std::free);
    // A null result for empty input is no failure here; it goes on and is refused below as an
    // empty name.
    if (!normal && input.size() > 0) {
        why = "the name cannot be read";
        return false;
    }
    const uint8_t *at = normal.get(), *end = at + length;
    size_t characters = 0;
    // Walks the normalised text, so characters that NFKC produces are judged too.
    while (at < end) {
        ucs4_t c;
        at += u8_mbtouc(&c, at, end - at);
        for (const RefusedKind &kind : refusedKinds)
            if (uc_is_general_category(c, *kind.category)) {
                why = kind.why;
                return false;
            }
        ++characters;
    }
    name.assign(reinterpret_cast<const char *>(normal.get()), length);
    // NFKC makes every kind of space a plain one.
    size_t first = name.find_first_not_of(' '), last = name.find_last_not_of(' ');
    name = first == std::string::npos ? "" : name.substr(first, last - first + 1);
    // A dropped space is one byte and one character, so the bytes lost equal the characters lost:
    // two spaces, "Ann" and one space count 6, and 6 - (6 - 3) leaves 3.
    characters -= length - name.size();
    if (name.empty()) {
        why = "the name is empty";
        return false;
    }
    if (characters > maxNameCharacters) {
        why = "the name is longer than 16 characters";
        return false;
    }
    return true;
}
