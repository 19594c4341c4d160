// A look at an Ogg Vorbis file's pages and headers before libvorbisfile opens
// it. libvorbis trusts the setup header's codebook sizes: a few hundred bytes
// can ask it for gigabytes, or for a stack array larger than any thread's
// stack, and a file of thousands of tiny chained links makes libvorbisfile's
// open recurse once per link. The check walks every page with libogg, reads
// each Vorbis stream's three headers, and refuses what no real encoder writes;
// what passes, libvorbis then parses (without building any decoder), so that
// no link's headers fail inside libvorbisfile's open, which leaks when they do.
//
// The limits are several times what libvorbis's encoder writes (oggenc,
// quality -1 to 10, mono and stereo, 8 to 48 kHz): its largest codebook has
// 6,561 entries (3^8, 8 dimensions), and a file at most 11,813 entries and
// 61,254 vector values in all (19,413 and 85,928 in six channels or at
// 96 kHz). Within them one decoder takes at most about 6 MB; see
// docs/reliability.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Logical streams (chained links, or streams grouped side by side) in a file.
constexpr int maxOggStreams = 16;
// Entries of one codebook. libvorbis builds a book's decode table on the
// stack, about 12 to 16 bytes an entry (2^21 entries overflowed an 8 MB
// stack), on whichever thread opens the decoder: the load's check opens one,
// each voice its own in the audio callback, and a Windows thread has 1 MB. A book of 2^15 entries
// opens in 512 kB of stack; oggenc's largest, in 64 kB.
constexpr int64_t maxBookEntries = 1 << 15;
// Entries of all the codebooks of all the streams of a file together:
// libvorbisfile keeps every link's setup while the file is open.
constexpr int64_t maxFileBookEntries = 1 << 18;
// Dimensions of one codebook.
constexpr int maxBookDimensions = 16;
// Vector values a decoder keeps (entries times dimensions of each book with a
// lookup table), all books of all streams together.
constexpr int64_t maxFileBookValues = 1 << 19;

// What the check found; filled as far as it got, also when it refuses.
struct OggLayout {
    int streams = 0;            // logical streams, Vorbis or not
    int vorbisStreams = 0;
    int books = 0;              // codebooks of all Vorbis streams
    int64_t largestBook = 0;    // entries of the largest codebook
    int64_t bookEntries = 0;    // entries of all codebooks
    int largestDimensions = 0;
    int64_t bookValues = 0;     // entries times dimensions of the books with a lookup table
    int largestChannels = 0;
    int largestBlock = 0;       // samples in the longest block
};

// True when the file may be handed to libvorbisfile; else false with the
// reason in why. Reads the bytes only; allocates no more than libogg's page
// buffer and the largest header packet.
bool CheckOggVorbis(const unsigned char *data, size_t size, OggLayout &layout, std::string &why);
