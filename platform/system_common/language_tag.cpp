#include "language_tag.h"

std::string PrimaryLanguage(const std::string &tag) {
    std::string language;
    for (char c : tag) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c < 'a' || c > 'z') break;
        language += c;
    }
    // A language subtag is two or three letters; "c" and "posix" are no language.
    return language.size() >= 2 && language.size() <= 3 ? language : "";
}
