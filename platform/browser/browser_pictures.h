// The page's pictures as its build decodes them ahead from the PNG files
// (tools/pictures.cpp writes them, browser_pictures.cpp reads them), so that
// the page carries no PNG decoder: "MKPIXELS", the width and the height (four
// bytes each, little-endian), then the pixels, 8-bit RGBA, rows top to bottom.
#pragma once

#include <cstddef>

constexpr char decodedPictureMagic[8] = {'M', 'K', 'P', 'I', 'X', 'E', 'L', 'S'};
constexpr size_t decodedPictureHeader = 16;
