// Writing the formats the game loads: RGBA PNG images and Ogg Vorbis tracks.
// Used by the asset tool and by the tests that make small fixtures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes width * height RGBA pixels (rows top to bottom) as a PNG; false on failure.
bool WritePngFile(const std::string &path, int width, int height, const std::vector<uint8_t> &rgba);
// Encodes interleaved float samples (channels per frame) as Ogg Vorbis at the
// given VBR quality (-0.1 .. 1.0); false on failure.
bool WriteOggFile(const std::string &path, const std::vector<float> &samples, int channels,
                  int rate, float quality);
