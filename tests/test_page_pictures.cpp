// The page's pictures, decoded ahead by its build (browser_pictures.h): a
// whole file gives its pixels, and any other bytes are refused before a pixel
// is allocated or read past the file's end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "browser_pictures.h"
#include "image_loader.h"

namespace {

// Builds the magic, the two sides and then the pixels. The count of pixel bytes is a parameter of
// its own, so a file can claim a size its pixels do not match.
std::vector<unsigned char> PictureFile(uint32_t width, uint32_t height, size_t pixelBytes) {
    std::vector<unsigned char> bytes(decodedPictureMagic, decodedPictureMagic + sizeof decodedPictureMagic);
    // The sides are stored with the lowest byte first: 4097 is 0x1001 and becomes 01 10 00 00.
    for (uint32_t side : {width, height})
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(side >> (8 * i)));
    // Steps of 7 repeat only after 256 bytes, so pixels copied from a wrong offset would differ.
    for (size_t i = 0; i < pixelBytes; ++i) bytes.push_back(static_cast<unsigned char>(i * 7));
    return bytes;
}

TEST(PagePictures, AWholeFileGivesItsPixels) {
    std::vector<unsigned char> bytes = PictureFile(3, 2, 3 * 2 * 4);
    DecodedImage image;
    std::string why;
    ASSERT_TRUE(DecodePng(bytes.data(), bytes.size(), image, why)) << why;
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.shownWidth, 3);
    EXPECT_EQ(image.shownHeight, 2);
    // The pixels have to be the file's own bytes after the header, unchanged and in order.
    EXPECT_EQ(image.rgba, std::vector<uint8_t>(bytes.begin() + decodedPictureHeader, bytes.end()));
}

TEST(PagePictures, OtherBytesAreRefused) {
    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    std::vector<unsigned char> otherMagic = PictureFile(1, 1, 4);
    // Only the first byte differs from a good file, so nothing but the magic can refuse it.
    otherMagic[0] = 'X';
    struct Case {
        const char *name;
        std::vector<unsigned char> bytes;
        const char *why;
    };
    // A 2x2 picture needs 16 bytes, so 15 and 17 miss by one on either side. 0x5 with no pixels
    // has a matching count, which leaves the range check to refuse it. In 32-bit arithmetic the
    // largest sides multiply to 1 pixel, or 4 bytes, just what that file holds.
    const Case cases[] = {
        {"empty", {}, "not a picture of the page's build"},
        {"a PNG file", png, "not a picture of the page's build"},
        {"another magic", otherMagic, "not a picture of the page's build"},
        {"the header cut short", std::vector<unsigned char>(decodedPictureMagic, decodedPictureMagic + 8),
         "not a picture of the page's build"},
        {"a pixel's byte short", PictureFile(2, 2, 15), "the picture's pixels are not as many as its size"},
        {"a byte too many", PictureFile(2, 2, 17), "the picture's pixels are not as many as its size"},
        {"no pixels", PictureFile(0, 5, 0), "image size 0x5 outside 1..4096"},
        {"too wide", PictureFile(4097, 1, 0), "image size 4097x1 outside 1..4096"},
        {"sides that overflow a size", PictureFile(0xFFFFFFFF, 0xFFFFFFFF, 4), "image size 2147483647x2147483647 outside 1..4096"},
    };
    for (const Case &c : cases) {
        DecodedImage image;
        std::string why;
        EXPECT_FALSE(DecodePng(c.bytes.data(), c.bytes.size(), image, why)) << c.name;
        // The whole text is compared, so the order of the checks counts: 4097x1 without pixels
        // also has a wrong count, but must be refused for its size.
        EXPECT_EQ(why, c.why) << c.name;
        EXPECT_TRUE(image.rgba.empty()) << c.name;
    }
}

}  // namespace
