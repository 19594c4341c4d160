// The language of the tags the systems give for the player's language: a
// POSIX locale's, Windows' ISO 639 name, a browser's BCP 47 tag.
#include <gtest/gtest.h>

#include "language_tag.h"
#include "system.h"

TEST(LanguageTag, ThePrimaryLanguageOfEachKindOfTag) {
    const struct {
        const char *tag, *language;
    } cases[] = {
        {"ja_JP.UTF-8", "ja"}, {"ja_JP", "ja"},      {"ja", "ja"},          {"ja-JP", "ja"},
        {"JA-jp", "ja"},       {"en_US.UTF-8", "en"}, {"en-GB", "en"},      {"de_DE@euro", "de"},
        {"fil_PH", "fil"},     {"C", ""},             {"C.UTF-8", ""},      {"POSIX", ""},
        {"", ""},              {"x", ""},             {"japanese", ""},     {"1ja", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(PrimaryLanguage(c.tag), c.language) << c.tag;
}

// Whatever the system says, it is a language subtag or nothing.
TEST(LanguageTag, TheSystemsLanguageIsASubtagOrNothing) {
    std::string language = SysPreferredLanguage();
    EXPECT_EQ(PrimaryLanguage(language), language);
}
