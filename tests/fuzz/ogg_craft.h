// Hand-made Ogg Vorbis files for the loader's tests and the fuzz regressions:
// the smallest setup libvorbis accepts (one floor that is never used, one
// residue, one mapping, one mode), with whatever codebooks a test asks for,
// followed by a few silent audio packets. Built with libogg's own packer.
#pragma once

#include <cstdint>
#include <vector>

struct CraftedBook {
    int64_t entries = 2;
    int dimensions = 1;
    bool ordered = true;   // lengths written length-ordered (a few bits) or one by one
    int lookup = 0;        // 0: none; 1 or 2: a vector table of 8-bit values
};

// One stream: mono, 8 kHz, with these codebooks (the first also serves as the
// residue's class book) and audioPackets silent packets after the headers.
// Without framing, the setup header's last bit is clear: a fault only
// libvorbis's own parse notices.
std::vector<unsigned char> CraftOggStream(const std::vector<CraftedBook> &books, int serial, int audioPackets,
                                          bool framing = true);
// A stream of another codec (a header packet and an empty last one), as a
// muxer may put beside the Vorbis stream.
std::vector<unsigned char> CraftOtherStream(int serial);
// links streams of one small book each, one after another: a chained file.
std::vector<unsigned char> CraftOggChain(int links);
