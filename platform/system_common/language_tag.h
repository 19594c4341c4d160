// A language's primary subtag from the tags the systems give ("ja_JP.UTF-8",
// "ja-JP", "en"), the same on every system. Shared by the system layers
// (SysPreferredLanguage).
#pragma once

#include <string>

// The tag's language in small letters, up to its region, code set or variant:
// "ja" for "ja_JP.UTF-8"; empty for the C and POSIX locales and for a tag
// that names no language.
std::string PrimaryLanguage(const std::string &tag);
