// Decodes a PNG picture for the page, whose build packs its pictures decoded
// (platform/browser/browser_pictures.h), with the decoder the other systems
// read it with: the page draws the very pixels they draw.
//   mirukaro-pictures IN.png OUT
#include <cstdio>
#include <string>
#include <vector>

#include "browser_pictures.h"
#include "image_loader.h"
#include "system.h"

int main(int argc, char **argv) {
    SysStartProcess();
    if (argc != 3) {
        std::fprintf(stderr, "usage: mirukaro-pictures IN.png OUT\n");
        return 2;
    }
    std::vector<unsigned char> bytes;
    DecodedImage image;
    std::string why;
    if (!SysReadWholeFile(argv[1], maxImageFileBytes, bytes, why) || !DecodePng(bytes.data(), bytes.size(), image, why)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], why.c_str());
        return 1;
    }
    // The page reads it as it reads any picture file, within the same limit.
    if (decodedPictureHeader + image.rgba.size() > maxImageFileBytes) {
        std::fprintf(stderr, "%s: %dx%d is too large for the page once decoded\n", argv[1], image.width, image.height);
        return 1;
    }
    std::vector<unsigned char> out(decodedPictureMagic, decodedPictureMagic + sizeof decodedPictureMagic);
    for (int side : {image.width, image.height})
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(static_cast<uint32_t>(side) >> (8 * i)));
    out.insert(out.end(), image.rgba.begin(), image.rgba.end());
    FILE *file = std::fopen(argv[2], "wb");
    bool written = file && std::fwrite(out.data(), 1, out.size(), file) == out.size();
    if (file && std::fclose(file) != 0) written = false;
    if (!written) {
        std::fprintf(stderr, "%s: cannot be written\n", argv[2]);
        return 1;
    }
    return 0;
}
