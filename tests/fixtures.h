// Small fixtures for the tests: a scratch folder to run in, and tiny images
// and tracks written on the spot.
#pragma once

#include <string>
#include <vector>

// Makes a fresh empty folder and changes into it; changes back and removes it
// when the test ends.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    const std::string &path() const { return path_; }

private:
    std::string path_;
    std::string previous_;
};

// Writes a solid-colour RGBA PNG.
void WriteTestPng(const std::string &path, int width, int height);
// Writes a sine tone as Ogg Vorbis.
void WriteTestOgg(const std::string &path, double seconds, int rate, int channels,
                  double frequency = 440.0);
// Writes bytes to a file as they are.
void WriteBytes(const std::string &path, const std::vector<unsigned char> &bytes);
std::vector<unsigned char> ReadBytes(const std::string &path);
// Writes the game's full set of images and tracks (short tracks) into the current folder.
void WriteGameAssets();
