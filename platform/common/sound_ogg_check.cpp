#include "sound_ogg_check.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "sound_mixer.h"

namespace {

constexpr size_t feedBytes = 64 * 1024;  // bytes handed to libogg's page buffer at a time

// Bits needed to write v (0 for 0).
int BitsFor(int64_t v) {
    int bits = 0;
    while (v > 0) {
        ++bits;
        v >>= 1;
    }
    return bits;
}

// The greatest r with r to the power dimensions at most entries.
int64_t LookupOneValues(int64_t entries, int dimensions) {
    auto fits = [&](int64_t r) {
        int64_t power = 1;
        for (int d = 0; d < dimensions; ++d) {
            power *= r;
            if (power > entries) return false;
        }
        return true;
    };
    int64_t r = 1;
    while (fits(r + 1)) ++r;  // entries is at most 2^16 here, so this stays short
    return r;
}

// Reads packed bits; false once the packet has run out.
struct Bits {
    oggpack_buffer buffer;
    int64_t size;
    bool Read(int count, int64_t &value) {
        // Halves of 16 bits, since long is 32 bits on Windows and -1 means the end.
        int low = std::min(count, 16);
        long first = oggpack_read(&buffer, low);
        long second = count > low ? oggpack_read(&buffer, count - low) : 0;
        if (first < 0 || second < 0) return false;
        value = static_cast<int64_t>(first) | static_cast<int64_t>(second) << low;
        return true;
    }
    int64_t Left() const { return size * 8 - oggpack_bits(const_cast<oggpack_buffer *>(&buffer)); }
};

bool HeaderStart(const ogg_packet &packet, int type) {
    return packet.bytes >= 7 && packet.packet[0] == type && std::memcmp(packet.packet + 1, "vorbis", 6) == 0;
}

bool CheckIdentification(const ogg_packet &packet, OggLayout &layout, std::string &why) {
    if (packet.bytes < 30) {
        why = "short Vorbis identification header";
        return false;
    }
    const unsigned char *p = packet.packet + 7;
    uint32_t version = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    int channels = p[4];
    uint32_t rate = p[5] | p[6] << 8 | p[7] << 16 | static_cast<uint32_t>(p[8]) << 24;
    int shortBlock = 1 << (p[21] & 15), longBlock = 1 << (p[21] >> 4);
    if (version != 0) {
        why = "unknown Vorbis version";
        return false;
    }
    if (channels < 1 || channels > maxSoundChannels) {
        why = "unsupported channel count";
        return false;
    }
    if (rate < static_cast<uint32_t>(minSoundRate) || rate > static_cast<uint32_t>(maxSoundRate)) {
        why = "unsupported sample rate";
        return false;
    }
    if (shortBlock < 64 || longBlock > 8192 || shortBlock > longBlock || !(p[22] & 1)) {
        why = "bad Vorbis block sizes";
        return false;
    }
    layout.largestChannels = std::max(layout.largestChannels, channels);
    layout.largestBlock = std::max(layout.largestBlock, longBlock);
    return true;
}

bool CheckComments(const ogg_packet &packet, std::string &why) {
    Bits bits{{}, packet.bytes};
    oggpack_readinit(&bits.buffer, packet.packet, packet.bytes);
    oggpack_adv(&bits.buffer, 7 * 8);
    int64_t length = 0, count = 0;
    bool ok = bits.Read(32, length) && length * 8 <= bits.Left();
    if (ok) oggpack_adv(&bits.buffer, static_cast<int>(length * 8));
    ok = ok && bits.Read(32, count) && count * 32 <= bits.Left();
    for (int64_t i = 0; ok && i < count; ++i) {
        ok = bits.Read(32, length) && length * 8 <= bits.Left();
        if (ok) oggpack_adv(&bits.buffer, static_cast<int>(length * 8));
    }
    if (!ok) why = "bad Vorbis comment header";
    return ok;
}

// One codebook: its header, codeword lengths and lookup table.
bool CheckBook(Bits &bits, OggLayout &layout, std::string &why) {
    int64_t sync = 0, dimensions = 0, entries = 0, ordered = 0;
    if (!bits.Read(24, sync) || sync != 0x564342 || !bits.Read(16, dimensions) || !bits.Read(24, entries) ||
        !bits.Read(1, ordered)) {
        why = "bad codebook";
        return false;
    }
    layout.largestBook = std::max(layout.largestBook, entries);
    layout.largestDimensions = std::max(layout.largestDimensions, static_cast<int>(dimensions));
    layout.bookEntries += entries;
    ++layout.books;
    if (entries < 1 || dimensions < 1) {
        why = "empty codebook";
        return false;
    }
    if (entries > maxBookEntries) {
        why = "codebook of " + std::to_string(entries) + " entries (at most " + std::to_string(maxBookEntries) + ")";
        return false;
    }
    if (dimensions > maxBookDimensions) {
        why = "codebook of " + std::to_string(dimensions) + " dimensions (at most " +
              std::to_string(maxBookDimensions) + ")";
        return false;
    }
    if (layout.bookEntries > maxFileBookEntries) {
        why = "codebooks of more than " + std::to_string(maxFileBookEntries) + " entries in all";
        return false;
    }
    int64_t value = 0;
    if (ordered) {
        int64_t length = 0;
        if (!bits.Read(5, length)) return why = "bad codebook", false;
        for (int64_t entry = 0; entry < entries; ++length) {
            int64_t number = 0;
            if (length >= 32 || !bits.Read(BitsFor(entries - entry), number) || number > entries - entry)
                return why = "bad codebook lengths", false;
            entry += number;
        }
    } else {
        int64_t sparse = 0;
        if (!bits.Read(1, sparse)) return why = "bad codebook", false;
        for (int64_t entry = 0; entry < entries; ++entry) {
            int64_t used = 1;
            if ((sparse && !bits.Read(1, used)) || (used && !bits.Read(5, value)))
                return why = "bad codebook lengths", false;
        }
    }
    int64_t lookup = 0;
    if (!bits.Read(4, lookup) || lookup > 2) return why = "bad codebook lookup type", false;
    if (lookup == 0) return true;
    int64_t valueBits = 0, sequence = 0;
    if (!bits.Read(32, value) || !bits.Read(32, value) || !bits.Read(4, valueBits) || !bits.Read(1, sequence))
        return why = "bad codebook lookup table", false;
    layout.bookValues += entries * dimensions;
    if (layout.bookValues > maxFileBookValues) {
        why = "codebook vectors of more than " + std::to_string(maxFileBookValues) + " values in all";
        return false;
    }
    int64_t stored = lookup == 1 ? LookupOneValues(entries, static_cast<int>(dimensions)) : entries * dimensions;
    int64_t needed = stored * (valueBits + 1);
    if (needed > bits.Left()) return why = "bad codebook lookup table", false;
    oggpack_adv(&bits.buffer, static_cast<int>(needed));
    return true;
}

// The setup header's codebooks. What follows them (floors, residues,
// mappings, modes) has small fixed maxima that libvorbis checks itself.
bool CheckSetup(const ogg_packet &packet, OggLayout &layout, std::string &why) {
    Bits bits{{}, packet.bytes};
    oggpack_readinit(&bits.buffer, packet.packet, packet.bytes);
    oggpack_adv(&bits.buffer, 7 * 8);
    int64_t books = 0;
    if (!bits.Read(8, books)) return why = "bad Vorbis setup header", false;
    for (int64_t i = 0; i <= books; ++i)
        if (!CheckBook(bits, layout, why)) return false;
    return true;
}

struct Stream {
    int serial = 0;
    ogg_stream_state state;
    int headers = 0;  // header packets seen
    bool done = false;     // its headers are checked, or it is not Vorbis
    bool cleared = false;  // state given back
    bool vorbis = false;
    bool ended = false;    // its last page has come
    // libvorbis's own reading of the headers, once ours has passed them.
    vorbis_info info;
    vorbis_comment comment;
    bool parsing = false;

    void EndParse() {
        if (!parsing) return;
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
        parsing = false;
    }
};

// Takes the headers out of a stream's pages as they come in.
bool TakeHeaders(Stream &stream, OggLayout &layout, std::string &why) {
    ogg_packet packet;
    int got;
    while (!stream.done && (got = ogg_stream_packetout(&stream.state, &packet)) != 0) {
        if (got < 0) return why = "gap in the Vorbis headers", false;
        bool ok = true;
        if (stream.headers == 0) {
            stream.vorbis = HeaderStart(packet, 1);
            if (!stream.vorbis) {
                stream.done = true;  // another codec's stream: libvorbisfile skips it
                break;
            }
            ++layout.vorbisStreams;
            ok = CheckIdentification(packet, layout, why);
            if (ok) {
                vorbis_info_init(&stream.info);
                vorbis_comment_init(&stream.comment);
                stream.parsing = true;
            }
        } else if (stream.headers == 1) {
            ok = HeaderStart(packet, 3) ? CheckComments(packet, why) : (why = "no Vorbis comment header", false);
        } else {
            ok = HeaderStart(packet, 5) ? CheckSetup(packet, layout, why) : (why = "no Vorbis setup header", false);
        }
        // Then libvorbis itself, safe now that the sizes are checked: libvorbisfile
        // leaks when a later link's headers fail in its open.
        if (ok && vorbis_synthesis_headerin(&stream.info, &stream.comment, &packet) != 0)
            ok = (why = "Vorbis headers libvorbis cannot read", false);
        if (!ok) return false;
        if (++stream.headers == 3) {
            stream.done = true;
            stream.EndParse();
        }
    }
    if (stream.done) {
        ogg_stream_clear(&stream.state);  // its audio pages are of no interest
        stream.cleared = true;
    }
    return true;
}

// The pages of a file in order, as the Ogg framing has them: a group of
// streams starts with all their first pages, and the next group (a chained
// link) only once every stream of the one before has ended; every stream of
// a serial number of its own; and exactly one Vorbis stream a group, since
// libvorbisfile plays one only. libvorbisfile
// leaks on files that break these, and no encoder writes them.
struct Pages {
    Stream streams[maxOggStreams];
    int count = 0;
    int groupStart = 0;     // the first stream of the current group
    bool groupData = false; // a page other than a first page has come in it
    bool groupVorbis = false;

    bool Take(ogg_page &page, OggLayout &layout, std::string &why) {
        int serial = ogg_page_serialno(&page);
        if (ogg_page_bos(&page)) {
            bool allEnded = count > groupStart;
            for (int i = groupStart; i < count; ++i) allEnded = allEnded && streams[i].ended;
            if (allEnded) {
                if (!groupVorbis) return why = "a chained link without a Vorbis stream", false;
                groupStart = count;
                groupData = false;
                groupVorbis = false;
            } else if (groupData) {
                return why = "a stream starts inside another", false;
            }
            if (count == maxOggStreams)
                return why = "more than " + std::to_string(maxOggStreams) + " chained or grouped streams", false;
            for (int i = 0; i < count; ++i)  // libvorbisfile tells chained links apart by them
                if (streams[i].serial == serial) return why = "two streams of one serial number", false;
            Stream &fresh = streams[count++];
            fresh.serial = serial;
            ogg_stream_init(&fresh.state, serial);
            ++layout.streams;
        } else {
            groupData = true;
        }
        Stream *stream = nullptr;
        for (int i = groupStart; i < count && !stream; ++i)
            if (streams[i].serial == serial) stream = &streams[i];
        if (!stream) return why = "a page of no open stream", false;
        if (stream->ended) return why = "a page after the end of its stream", false;
        stream->ended = ogg_page_eos(&page) != 0;
        if (stream->done || ogg_stream_pagein(&stream->state, &page) != 0) return true;
        bool wasVorbis = stream->vorbis;
        if (!TakeHeaders(*stream, layout, why)) return false;
        if (stream->vorbis && !wasVorbis) {
            if (groupVorbis) return why = "two Vorbis streams side by side", false;
            groupVorbis = true;
        }
        return true;
    }
};

}  // namespace

bool CheckOggVorbis(const unsigned char *data, size_t size, OggLayout &layout, std::string &why) {
    layout = OggLayout{};
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    Pages pages;
    bool ok = true;
    for (size_t offset = 0; ok && offset < size;) {
        size_t chunk = std::min(feedBytes, size - offset);
        char *buffer = ogg_sync_buffer(&sync, static_cast<long>(chunk));
        if (!buffer) {
            why = "out of memory";
            ok = false;
            break;
        }
        std::memcpy(buffer, data + offset, chunk);
        ogg_sync_wrote(&sync, static_cast<long>(chunk));
        offset += chunk;
        ogg_page page;
        int got;
        while (ok && (got = ogg_sync_pageout(&sync, &page)) != 0)
            if (got > 0) ok = pages.Take(page, layout, why);  // else bytes skipped to the next page
    }
    for (int i = 0; i < pages.count; ++i) {
        if (ok && !pages.streams[i].done) {
            why = "incomplete Vorbis headers";
            ok = false;
        }
        if (!pages.streams[i].cleared) ogg_stream_clear(&pages.streams[i].state);
        pages.streams[i].EndParse();
    }
    if (ok && layout.vorbisStreams == 0) {
        why = "not an Ogg Vorbis stream";
        ok = false;
    } else if (ok && !pages.groupVorbis) {
        why = "a chained link without a Vorbis stream";
        ok = false;
    }
    ogg_sync_clear(&sync);
    return ok;
}
