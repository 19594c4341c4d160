// A player's name on the board: 1 to 16 characters after NFKC normalisation,
// Japanese as welcome as Latin, spaces at the ends dropped, and none of the
// characters that hide or disguise text (controls, format characters such as
// a right-to-left override, private-use and unassigned code points, line
// and paragraph separators).
#pragma once

#include <string>

constexpr size_t maxNameCharacters = 16;

// The normalised name in name, or false with the reason, in words a player
// understands, in why.
bool NormalisePlayerName(const std::string &input, std::string &name, std::string &why);
