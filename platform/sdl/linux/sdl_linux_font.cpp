// The default font's file on Linux, from fontconfig: "ＭＳ ゴシック" where the
// system has it, else a fixed-pitch Japanese face, else any fixed-pitch one.
#include <fontconfig/fontconfig.h>

#include <string>

#include "platform.h"
#include "sdl_system_desktop.h"

namespace {

bool HasSpacingFixed(FcPattern *font) {
    int spacing = FC_PROPORTIONAL;
    return FcPatternGetInteger(font, FC_SPACING, 0, &spacing) == FcResultMatch &&
           spacing >= FC_DUAL;
}

bool HasJapanese(FcPattern *font) {
    FcLangSet *langs = nullptr;
    return FcPatternGetLangSet(font, FC_LANG, 0, &langs) == FcResultMatch &&
           FcLangSetHasLang(langs, reinterpret_cast<const FcChar8 *>("ja")) == FcLangEqual;
}

std::string FileOf(FcPattern *font) {
    FcChar8 *file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return "";
    return reinterpret_cast<const char *>(file);
}

std::string FamilyOf(FcPattern *font) {
    FcChar8 *family = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch) return "?";
    return reinterpret_cast<const char *>(family);
}

// The installed face of one of the given family names, if any.
std::string FindFamily(const char *const *names, std::string &family) {
    for (const char *const *name = names; *name; ++name) {
        FcPattern *pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(*name));
        FcObjectSet *objects = FcObjectSetBuild(FC_FILE, FC_FAMILY, nullptr);
        FcFontSet *found = FcFontList(nullptr, pattern, objects);
        std::string file = found && found->nfont > 0 ? FileOf(found->fonts[0]) : "";
        if (!file.empty()) family = FamilyOf(found->fonts[0]);
        if (found) FcFontSetDestroy(found);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
        if (!file.empty()) return file;
    }
    return "";
}

// The best match for a fontconfig pattern, if it is fixed-pitch (and Japanese when asked).
std::string MatchFixed(const char *query, bool needJapanese, std::string &family) {
    FcPattern *pattern = FcNameParse(reinterpret_cast<const FcChar8 *>(query));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *font = FcFontMatch(nullptr, pattern, &result);
    std::string file;
    if (font && HasSpacingFixed(font) && (!needJapanese || HasJapanese(font))) {
        file = FileOf(font);
        family = FamilyOf(font);
    }
    if (font) FcPatternDestroy(font);
    FcPatternDestroy(pattern);
    return file;
}

std::string FindDefaultFont(std::string &family) {
    static const char *const gameFace[] = {"ＭＳ ゴシック", "MS Gothic", nullptr};
    std::string file = FindFamily(gameFace, family);
    if (file.empty()) file = MatchFixed("monospace:lang=ja", true, family);
    if (file.empty()) {
        file = MatchFixed("monospace", false, family);
        if (!file.empty())
            LogError("no fixed-pitch Japanese font found; using %s, Japanese text will be missing",
                     family.c_str());
    }
    return file;
}

}  // namespace

std::string FindDefaultFontFile(std::string &family) {
    if (!FcInit()) {
        LogError("fontconfig could not start; texts will be skipped");
        return "";
    }
    std::string file = FindDefaultFont(family);
    FcFini();  // only the file's name is needed from here on: give back fontconfig's caches
    if (file.empty()) LogError("no fixed-pitch font found; texts will be skipped");
    return file;
}
