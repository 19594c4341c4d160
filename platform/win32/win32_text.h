// Shared by the Win32 units: UTF-8 paths to the wide-character calls and back,
// and Windows' error codes in words. Not part of the platform API.
#pragma once

#include <string>

// The UTF-8 text as UTF-16 for the wide-character calls; empty (and false) for
// text that is not valid UTF-8.
bool WidenUtf8(const char *text, std::wstring &wide);
std::string NarrowToUtf8(const wchar_t *wide);
// A Windows error code (GetLastError) as a short English reason.
std::string Win32Reason(unsigned long error);

// While the game keeps its files outside its folder (win32_folder.cpp), a
// relative path that is missing there is read from the game's folder: true
// with that path in fallback.
bool FallbackReadPath(const std::wstring &path, std::wstring &fallback);
