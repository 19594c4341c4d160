/*
 * Packs Vorbis packets bit by bit and wraps them in Ogg pages, giving a whole file as a byte
 * vector. AppendStream drives the work: it packs the three header packets, queues them and the
 * audio packets in a libogg stream, and copies each finished page to the end of the file. The
 * order is fixed, since a Vorbis decoder needs identification, comments and setup before audio.
 * Each stream has its own libogg state and serial number, so streams can be appended to one vector
 * as a chain.
 */
#include "ogg_craft.h"

#include <ogg/ogg.h>

#include <cstring>

namespace {

constexpr int shortBlockBits = 8;  // 256 samples
constexpr int longBlockBits = 11;  // 2048

// The bits needed to write v: 0 for 0, 2 for 3, 3 for 4. The ordered codeword lengths size their
// count fields by this, and a decoder computes the same width.
int BitsFor(int64_t v) {
    int bits = 0;
    for (; v > 0; v >>= 1) ++bits;
    return bits;
}

// Owns libogg's buffer from construction to destruction; Bytes copies the contents out, so the
// result outlives the packer.
struct Packer {
    oggpack_buffer buffer;
    Packer() { oggpack_writeinit(&buffer); }
    ~Packer() { oggpack_writeclear(&buffer); }
    // Writes the low bits of value, lowest first, in pieces of at most 16: a 24-bit field goes out
    // as 16 bits and then 8.
    void Put(uint64_t value, int bits) {
        for (int done = 0; done < bits; done += 16) {  // long is 32 bits on Windows
            int now = bits - done < 16 ? bits - done : 16;
            oggpack_write(&buffer, static_cast<unsigned long>((value >> done) & ((1u << now) - 1)), now);
        }
    }
    void Text(const char *text) {
        for (; *text; ++text) Put(static_cast<unsigned char>(*text), 8);
    }
    std::vector<unsigned char> Bytes() {
        return std::vector<unsigned char>(oggpack_get_buffer(&buffer),
                                          oggpack_get_buffer(&buffer) + oggpack_bytes(&buffer));
    }
};

// Codeword lengths for a complete prefix code of n entries: a of length k and
// n - a of length k + 1.
void PutBook(Packer &out, const CraftedBook &book) {
    out.Put(0x564342, 24);
    out.Put(book.dimensions, 16);
    out.Put(book.entries, 24);
    // k ends as the whole part of log2(entries). Five entries give k = 2 and 8 - 5 = 3 codewords
    // of length 2, leaving two of length 3: 3/4 + 2/8 = 1, a complete code.
    int k = 0;
    while ((int64_t{1} << (k + 1)) <= book.entries) ++k;
    int64_t shorter = (int64_t{2} << k) - book.entries;  // entries of length k (all of them for a power of two)
    if (shorter > book.entries) shorter = book.entries;
    if (k == 0) shorter = 0;  // a single entry gets length 1
    out.Put(book.ordered ? 1 : 0, 1);
    if (book.ordered) {
        int first = k == 0 ? 1 : k;
        out.Put(first - 1, 5);
        int64_t done = 0;
        // Only the count for each length is written, as the length itself rises by one each round.
        // Five entries write 3 in three bits for length 2, then 2 in two bits for length 3.
        for (int length = first; done < book.entries; ++length) {
            int64_t number = length == first && shorter > 0 ? shorter : book.entries - done;
            out.Put(number, BitsFor(book.entries - done));
            done += number;
        }
    } else {
        out.Put(0, 1);  // not sparse
        // Lengths are stored less one, in five bits each.
        for (int64_t i = 0; i < book.entries; ++i) out.Put((i < shorter ? k : k + 1) - 1, 5);
    }
    out.Put(book.lookup, 4);
    if (book.lookup == 0) return;
    out.Put(0x60000000u | 100, 32);  // minimum
    out.Put(0x60000000u | 10, 32);   // delta
    out.Put(8 - 1, 4);               // 8 bits a value
    out.Put(0, 1);                   // not cumulative
    int64_t values = book.entries * book.dimensions;
    // Type 1 stores the values of one axis: the largest count whose power to the dimensions still
    // fits in entries. Ten entries of two dimensions give 3, since 9 fits and 16 does not.
    // Dimensions must be at least 1, or power stays 1 and the search does not end.
    if (book.lookup == 1) {
        values = 1;
        for (;;) {
            int64_t power = 1;
            for (int d = 0; d < book.dimensions && power <= book.entries; ++d) power *= values + 1;
            if (power > book.entries) break;
            ++values;
        }
    }
    // Values count up and wrap after 255, to fit their 8 bits.
    for (int64_t i = 0; i < values; ++i) out.Put(i & 0xFF, 8);
}

std::vector<unsigned char> Identification() {
    Packer out;
    out.Put(1, 8);
    out.Text("vorbis");
    out.Put(0, 32);     // version
    out.Put(1, 8);      // channels
    out.Put(8000, 32);  // rate
    out.Put(0, 32);
    out.Put(0, 32);
    out.Put(0, 32);
    // Block sizes are written as exponents of two, the short one first; it may not exceed the long
    // one.
    out.Put(shortBlockBits, 4);
    out.Put(longBlockBits, 4);
    out.Put(1, 1);
    return out.Bytes();
}

std::vector<unsigned char> Comments() {
    Packer out;
    out.Put(3, 8);
    out.Text("vorbis");
    // The vendor string's length, which must match the seven letters that follow; then no user
    // comments.
    out.Put(7, 32);
    out.Text("crafted");
    out.Put(0, 32);
    out.Put(1, 1);
    return out.Bytes();
}

// books must hold 1 to 256 entries, because the count is stored less one in 8 bits.
std::vector<unsigned char> Setup(const std::vector<CraftedBook> &books, bool framing) {
    Packer out;
    out.Put(5, 8);
    out.Text("vorbis");
    out.Put(books.size() - 1, 8);
    for (const CraftedBook &book : books) PutBook(out, book);
    out.Put(0, 6);   // one time-domain placeholder
    out.Put(0, 16);
    out.Put(0, 6);   // one floor, type 1, with no partitions: two posts only
    out.Put(1, 16);
    out.Put(0, 5);
    out.Put(0, 2);   // multiplier 1
    out.Put(8, 4);   // range bits
    out.Put(0, 6);   // one residue, type 0, over nothing, of one class with no books
    out.Put(0, 16);
    // The residue begins and ends at 0, so it covers no samples; the partition size of 32 is
    // written less one.
    out.Put(0, 24);
    out.Put(0, 24);
    out.Put(31, 24);
    out.Put(0, 6);
    out.Put(0, 8);   // class book: book 0
    out.Put(0, 3);
    out.Put(0, 1);
    out.Put(0, 6);   // one mapping: one submap, no coupling
    out.Put(0, 16);
    out.Put(0, 1);
    out.Put(0, 1);
    out.Put(0, 2);
    out.Put(0, 8);
    out.Put(0, 8);   // floor 0
    out.Put(0, 8);   // residue 0
    out.Put(0, 6);   // one mode: short blocks, mapping 0
    out.Put(0, 1);
    out.Put(0, 16);
    out.Put(0, 16);
    out.Put(0, 8);
    out.Put(framing ? 1 : 0, 1);
    return out.Bytes();
}

// Flushing puts out even a part-filled page, while pageout waits for enough data. The page points
// into the stream's own memory, so its bytes are copied before the next call.
void AddPages(ogg_stream_state &stream, std::vector<unsigned char> &file, bool flush) {
    ogg_page page;
    while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
        file.insert(file.end(), page.header, page.header + page.header_len);
        file.insert(file.end(), page.body, page.body + page.body_len);
    }
}

// Packet 0 is marked as the stream's beginning. libogg copies the bytes when the packet goes in,
// so data may end with this call.
void AddPacket(ogg_stream_state &stream, std::vector<unsigned char> data, int64_t number, int64_t granule,
               bool last) {
    ogg_packet packet;
    std::memset(&packet, 0, sizeof packet);
    packet.packet = data.data();
    packet.bytes = static_cast<long>(data.size());
    packet.b_o_s = number == 0;
    packet.e_o_s = last;
    packet.granulepos = granule;
    packet.packetno = number;
    ogg_stream_packetin(&stream, &packet);
}

void AppendStream(std::vector<unsigned char> &file, const std::vector<CraftedBook> &books, int serial,
                  int audioPackets, bool framing) {
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);
    AddPacket(stream, Identification(), 0, 0, false);
    // Flushed at once, because the identification header must stand alone on the first page.
    AddPages(stream, file, true);
    AddPacket(stream, Comments(), 1, 0, false);
    // With no audio packets the setup packet itself has to carry the end-of-stream mark.
    AddPacket(stream, Setup(books, framing), 2, 0, audioPackets == 0);
    AddPages(stream, file, true);
    // Each short block after the first completes 128 samples. The first has nothing to overlap
    // with, so three packets end at 0, 128 and 256.
    const int64_t half = (1 << shortBlockBits) / 2;
    for (int i = 0; i < audioPackets; ++i)
        AddPacket(stream, {0}, 3 + i, i * half, i + 1 == audioPackets);  // one bit: an audio packet, floor unused
    AddPages(stream, file, true);
    ogg_stream_clear(&stream);
}

}  // namespace

std::vector<unsigned char> CraftOggStream(const std::vector<CraftedBook> &books, int serial, int audioPackets,
                                          bool framing) {
    std::vector<unsigned char> file;
    AppendStream(file, books, serial, audioPackets, framing);
    return file;
}

std::vector<unsigned char> CraftOtherStream(int serial) {
    std::vector<unsigned char> file;
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);
    std::vector<unsigned char> header(64, 0);
    // Eight bytes take in the seven letters and the string's closing zero.
    std::memcpy(header.data(), "fishead", 8);
    AddPacket(stream, header, 0, 0, false);
    AddPages(stream, file, true);
    AddPacket(stream, {}, 1, 0, true);
    AddPages(stream, file, true);
    ogg_stream_clear(&stream);
    return file;
}

std::vector<unsigned char> CraftOggChain(int links) {
    std::vector<unsigned char> file;
    // Links differ in serial number, as a chain requires. Two audio packets make each link 128
    // samples long.
    for (int i = 0; i < links; ++i) AppendStream(file, {CraftedBook{}}, 1000 + i, 2, true);
    return file;
}
