/*
 * Turns the hello, job and result messages into bytes and back, and adds or reads the length in
 * front of them. An encoder appends its fields through a Writer; the matching decoder takes them
 * through a Reader, so the two must keep the same field order and widths. The sender wraps the
 * encoded bytes with FrameVerifierMessage; the receiver reads four bytes, gets the length from
 * VerifierMessageLength, reads that many and decodes them.
 */
#include "verifier_protocol.h"

#include <cstring>

namespace {

const char helloMagic[4] = {'M', 'K', 'V', 'H'};
const char jobMagic[4] = {'M', 'K', 'V', 'J'};
const char resultMagic[4] = {'M', 'K', 'V', 'R'};

struct Writer {
    std::vector<uint8_t> bytes;
    void Magic(const char magic[4]) { bytes.insert(bytes.end(), magic, magic + 4); }
    // Lowest byte first: 0x1234 with a count of 4 becomes 34 12 00 00. Bits above count bytes are
    // dropped.
    void Number(uint64_t value, int count) {
        for (int i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    void Text(const std::string &text) {
        Number(text.size(), 4);
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
};

// Reads fields in order; once a read runs past the end every later one fails too.
struct Reader {
    const uint8_t *bytes;
    size_t size;
    size_t at = 0;
    bool ok = true;
    // The position moves only after a length check has passed, so it never exceeds size and size -
    // at cannot wrap around.
    bool Magic(const char magic[4]) {
        ok = ok && size - at >= 4 && std::memcmp(bytes + at, magic, 4) == 0;
        if (ok) at += 4;
        return ok;
    }
    // Walks from the highest byte down, so 34 12 00 00 gives 0x1234. A failed read returns 0 and
    // leaves the position alone; callers can read several fields and test ok once.
    uint64_t Number(int count) {
        ok = ok && size - at >= static_cast<size_t>(count);
        if (!ok) return 0;
        uint64_t value = 0;
        for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[at + i];
        at += count;
        return value;
    }
    std::string Text(size_t limit) {
        uint64_t length = Number(4);
        // The length comes from the peer, so it is held against the limit and the bytes left
        // before a string is built from it.
        ok = ok && length <= limit && size - at >= length;
        if (!ok) return {};
        std::string text(reinterpret_cast<const char *>(bytes + at), length);
        at += length;
        return text;
    }
    // Bytes left over after the last field also make a message invalid.
    bool Done() const { return ok && at == size; }
};

constexpr size_t maxLabelBytes = 64;
constexpr uint32_t maxDifficulties = 16;

}  // namespace

std::vector<uint8_t> EncodeVerifierHello(const VerifierHello &hello) {
    Writer out;
    out.Magic(helloMagic);
    out.Number(hello.protocol, 4);
    out.Number(hello.rulesVersion, 4);
    out.Number(hello.formatVersion, 4);
    out.Number(hello.sandbox, 4);
    out.Number(hello.difficultyLabels.size(), 4);
    // The count above is the vector's size, not difficultyCount. Labels are cut to the length the
    // decoder accepts, since a longer one would make it refuse the whole hello.
    for (const std::string &label : hello.difficultyLabels) out.Text(label.substr(0, maxLabelBytes));
    return out.bytes;
}

bool DecodeVerifierHello(const uint8_t *bytes, size_t size, VerifierHello &hello) {
    Reader in{bytes, size};
    in.Magic(helloMagic);
    hello.protocol = static_cast<uint32_t>(in.Number(4));
    hello.rulesVersion = static_cast<uint32_t>(in.Number(4));
    hello.formatVersion = static_cast<uint32_t>(in.Number(4));
    hello.sandbox = static_cast<uint32_t>(in.Number(4));
    uint64_t count = in.Number(4);
    // Tested before the loop, so a bad count cannot drive it. With a good count, a label that
    // fails to read leaves empty strings after it and Done reports the failure.
    if (!in.ok || count == 0 || count > maxDifficulties) return false;
    hello.difficultyCount = static_cast<uint32_t>(count);
    hello.difficultyLabels.clear();
    for (uint64_t i = 0; i < count; ++i) hello.difficultyLabels.push_back(in.Text(maxLabelBytes));
    return in.Done();
}

std::vector<uint8_t> EncodeVerifierJob(const VerifierJob &job) {
    Writer out;
    out.Magic(jobMagic);
    out.Number(job.seed, 4);
    out.Number(static_cast<uint32_t>(job.difficulty), 4);
    out.Number(static_cast<uint32_t>(job.minPasses), 4);
    out.Number(static_cast<uint32_t>(job.maxPasses), 4);
    // The replay carries no length of its own: it runs to the end of the message and so has to
    // stay the last field.
    out.bytes.insert(out.bytes.end(), job.replay.begin(), job.replay.end());
    return out.bytes;
}

bool DecodeVerifierJob(const uint8_t *bytes, size_t size, VerifierJob &job) {
    Reader in{bytes, size};
    in.Magic(jobMagic);
    job.seed = static_cast<uint32_t>(in.Number(4));
    job.difficulty = static_cast<int32_t>(in.Number(4));
    job.minPasses = static_cast<int32_t>(in.Number(4));
    job.maxPasses = static_cast<int32_t>(in.Number(4));
    // Done would not fit here, as what follows the fixed fields is the replay. An empty replay
    // passes.
    if (!in.ok) return false;
    job.replay.assign(bytes + in.at, bytes + size);
    return true;
}

std::vector<uint8_t> EncodeVerifierResult(const VerifierResult &result) {
    Writer out;
    out.Magic(resultMagic);
    out.Number(result.outcome, 4);
    out.Number(static_cast<uint32_t>(result.headerDifficulty), 4);
    out.Number(result.headerSeed, 4);
    out.Number(result.headerDraws, 8);
    out.Number(static_cast<uint32_t>(result.headerPasses), 4);
    out.Number(static_cast<uint32_t>(result.frames), 4);
    out.Number(static_cast<uint32_t>(result.difficulty), 4);
    out.Number(static_cast<uint32_t>(result.failedPass), 4);
    out.Number(result.cpuMicroseconds, 8);
    out.Text(result.why.substr(0, maxVerifierWhyBytes));
    return out.bytes;
}

bool DecodeVerifierResult(const uint8_t *bytes, size_t size, VerifierResult &result) {
    Reader in{bytes, size};
    in.Magic(resultMagic);
    result.outcome = static_cast<uint32_t>(in.Number(4));
    result.headerDifficulty = static_cast<int32_t>(in.Number(4));
    result.headerSeed = static_cast<uint32_t>(in.Number(4));
    result.headerDraws = in.Number(8);
    result.headerPasses = static_cast<int32_t>(in.Number(4));
    result.frames = static_cast<int32_t>(in.Number(4));
    result.difficulty = static_cast<int32_t>(in.Number(4));
    result.failedPass = static_cast<int32_t>(in.Number(4));
    result.cpuMicroseconds = in.Number(8);
    result.why = in.Text(maxVerifierWhyBytes);
    // The bounds are the first and last outcomes of the enum; one added after VERIFY_BAD_JOB is
    // refused until the upper bound moves. The fields are already overwritten when this returns
    // false.
    return in.Done() && result.outcome >= VERIFY_UNREADABLE && result.outcome <= VERIFY_BAD_JOB;
}

// The prefix counts the message without itself: 300 bytes get the prefix 2C 01 00 00 and make 304.
std::vector<uint8_t> FrameVerifierMessage(const std::vector<uint8_t> &message) {
    std::vector<uint8_t> framed;
    framed.reserve(message.size() + 4);
    for (int i = 0; i < 4; ++i) framed.push_back(static_cast<uint8_t>(message.size() >> (8 * i)));
    framed.insert(framed.end(), message.begin(), message.end());
    return framed;
}

// Each byte is widened before its shift, because a plain uint8_t becomes a signed int and a top
// byte of 128 or more would reach the sign bit. The length is returned unchecked, so a caller
// compares it with maxVerifierMessageBytes before making room for it.
uint32_t VerifierMessageLength(const uint8_t prefix[4]) {
    return static_cast<uint32_t>(prefix[0]) | static_cast<uint32_t>(prefix[1]) << 8 |
           static_cast<uint32_t>(prefix[2]) << 16 | static_cast<uint32_t>(prefix[3]) << 24;
}
