#include "replay_file.h"

#include <cstring>

#include "game_state.h"

namespace {

const uint8_t magic[4] = {'M', 'K', 'R', 'P'};
constexpr size_t headerBytes = 30;
constexpr size_t checksumBytes = 4;

// CRC-32 (IEEE 802.3, as zlib and PNG use it).
uint32_t Crc32(const uint8_t *bytes, size_t size) {
    static uint32_t table[256];
    if (!table[1])
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void PutLittle(uint8_t *out, uint64_t value, int count) {
    for (int i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetLittle(const uint8_t *in, int count) {
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | in[i];
    return value;
}

}  // namespace

// A run is one byte: the keys in its low four bits and, in its high four, the
// passes from 1 to 15; or 0 there, and the passes follow as a LEB128 number.
bool WriteKeyRun(uint8_t keys, uint32_t passes, uint8_t *buffer, size_t size, size_t &length) {
    if (passes == 0) return true;
    uint8_t bytes[6];
    size_t count = 0;
    if (passes < 16) {
        bytes[count++] = static_cast<uint8_t>((keys & 0x0F) | passes << 4);
    } else {
        bytes[count++] = keys & 0x0F;
        for (uint32_t rest = passes; rest != 0 || count == 1; rest >>= 7)
            bytes[count++] = static_cast<uint8_t>((rest & 0x7F) | (rest >> 7 ? 0x80 : 0));
    }
    if (size - length < count) return false;
    std::memcpy(buffer + length, bytes, count);
    length += count;
    return true;
}

bool ReadKeyRun(const uint8_t *buffer, size_t length, size_t &offset, uint8_t &keys, uint32_t &passes) {
    if (offset >= length) return false;
    uint8_t first = buffer[offset++];
    keys = first & 0x0F;
    passes = first >> 4;
    if (passes != 0) return true;
    uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        if (offset >= length || shift > 28) return false;
        uint8_t byte = buffer[offset++];
        value |= static_cast<uint64_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80)) break;
    }
    // A short run written long, or a run past any attempt's length, is no run of ours.
    if (value < 16 || value > static_cast<uint64_t>(maxReplayPasses)) return false;
    passes = static_cast<uint32_t>(value);
    return true;
}

size_t EncodeReplay(const ReplayAttempt &attempt, uint8_t *out, size_t size) {
    size_t total = headerBytes + attempt.keyLength + static_cast<size_t>(attempt.checkCount) * 8 + checksumBytes;
    if (total > size) return 0;
    std::memcpy(out, magic, sizeof magic);
    PutLittle(out + 4, replayFormatVersion, 2);
    PutLittle(out + 6, replayRulesVersion, 2);
    out[8] = static_cast<uint8_t>(attempt.difficulty);
    out[9] = static_cast<uint8_t>(attempt.trapCorner);
    PutLittle(out + 10, attempt.seed, 4);
    PutLittle(out + 14, attempt.draws, 8);
    PutLittle(out + 22, static_cast<uint32_t>(attempt.passes), 4);
    PutLittle(out + 26, attempt.keyLength, 4);
    size_t at = headerBytes;
    if (attempt.keyLength) std::memcpy(out + at, attempt.keyBytes, attempt.keyLength);
    at += attempt.keyLength;
    for (int32_t i = 0; i < attempt.checkCount; ++i, at += 8) PutLittle(out + at, attempt.checks[i], 8);
    PutLittle(out + at, Crc32(out, at), 4);
    return total;
}

bool DecodeReplay(const uint8_t *bytes, size_t size, ReplayAttempt &attempt, uint64_t *checks,
                  std::string &why, ReplayFault &fault) {
    attempt = ReplayAttempt{};
    fault = REPLAY_FAULT_DAMAGED;  // unless said otherwise below
    if (size < headerBytes + checksumBytes || std::memcmp(bytes, magic, sizeof magic) != 0) {
        why = "not a Mirukaro replay";
        fault = REPLAY_FAULT_NOT_A_REPLAY;
        return false;
    }
    uint32_t format = static_cast<uint32_t>(GetLittle(bytes + 4, 2));
    uint32_t rules = static_cast<uint32_t>(GetLittle(bytes + 6, 2));
    if (format > replayFormatVersion) {
        why = "a replay of a newer format (" + std::to_string(format) + "); this game reads format " +
              std::to_string(replayFormatVersion);
        fault = REPLAY_FAULT_NEWER_FORMAT;
        return false;
    }
    if (format != replayFormatVersion) {
        why = "a replay of an unknown format (" + std::to_string(format) + ")";
        return false;
    }
    if (size > maxReplayFileBytes) {
        why = "a replay larger than any attempt (" + std::to_string(size) + " bytes)";
        fault = REPLAY_FAULT_TOO_LARGE;
        return false;
    }
    if (Crc32(bytes, size - checksumBytes) != GetLittle(bytes + size - checksumBytes, 4)) {
        why = "a damaged replay (its checksum does not match)";
        return false;
    }
    if (rules != replayRulesVersion) {
        why = "a replay of other rules (" + std::to_string(rules) + "); this game plays rules " +
              std::to_string(replayRulesVersion);
        fault = REPLAY_FAULT_OTHER_RULES;
        return false;
    }
    attempt.difficulty = bytes[8];
    attempt.trapCorner = bytes[9];
    attempt.seed = static_cast<uint32_t>(GetLittle(bytes + 10, 4));
    attempt.draws = GetLittle(bytes + 14, 8);
    uint64_t passes = GetLittle(bytes + 22, 4);
    uint64_t keyLength = GetLittle(bytes + 26, 4);
    if (attempt.difficulty >= difficultyCount || attempt.trapCorner >= trapCornerCount || attempt.draws > maxReplayDraws ||
        passes < 1 || passes > static_cast<uint64_t>(maxReplayPasses) || keyLength > maxReplayKeyBytes) {
        why = "a replay whose attempt makes no sense";
        return false;
    }
    attempt.passes = static_cast<int32_t>(passes);
    attempt.checkCount = ReplayCheckCount(attempt.passes);
    if (size != headerBytes + keyLength + static_cast<size_t>(attempt.checkCount) * 8 + checksumBytes) {
        why = "a replay whose parts do not add up to its size";
        return false;
    }
    attempt.keyBytes = bytes + headerBytes;
    attempt.keyLength = static_cast<size_t>(keyLength);
    // The runs must cover the passes exactly.
    uint64_t covered = 0;
    size_t offset = 0;
    uint8_t keys = 0;
    uint32_t run = 0;
    while (offset < attempt.keyLength) {
        if (!ReadKeyRun(attempt.keyBytes, attempt.keyLength, offset, keys, run)) {
            why = "a replay with damaged key states";
            return false;
        }
        covered += run;
    }
    if (covered != passes) {
        why = "a replay whose key states do not cover its passes";
        return false;
    }
    const uint8_t *stored = attempt.keyBytes + attempt.keyLength;
    for (int32_t i = 0; i < attempt.checkCount; ++i) checks[i] = GetLittle(stored + 8 * i, 8);
    attempt.checks = checks;
    return true;
}
