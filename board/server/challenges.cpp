/*
 * Keeps the board's secret in a file and uses it to sign and check challenge tokens.
 * LoadOrCreateSecret makes the file when it is missing and then reads it back, so that the key in
 * use is the one on disk. A token is a fixed 40-byte payload followed by its HMAC-SHA256, written
 * as base64url; SignChallenge builds it, and ReadChallenge recomputes the MAC before it unpacks
 * the fields. Payload and ReadChallenge must agree byte for byte on the layout. A failure of
 * OpenSSL's HMAC, digest or random generator ends the program rather than giving a weak result.
 */
#include "challenges.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "board_log.h"
#include "encoding.h"

namespace {

constexpr uint8_t tokenVersion = 1;
// Version, nonce, seed, difficulty, rules and the two times: 1 + 16 + 4 + 1 + 2 + 8 + 8 = 40
// bytes.
constexpr size_t payloadBytes = 1 + challengeNonceBytes + 4 + 1 + 2 + 8 + 8;
constexpr size_t macBytes = 32;
constexpr size_t secretFileBytes = 2 * secretBytes + 1;

// Writes the lowest byte first, whatever the machine's own order: 0x0102 with a count of 2 gives
// 02 01. Bits above count bytes are dropped.
void Put(std::vector<uint8_t> &out, uint64_t value, int count) {
    for (int i = 0; i < count; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The inverse of Put: it starts at the last byte, the highest, and shifts down to the first.
uint64_t Get(const uint8_t *in, int count) {
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | in[i];
    return value;
}

// ReadChallenge reads the fields by these offsets, so a change here needs one there and a new
// tokenVersion. Difficulty keeps its low 8 bits and rules its low 16; larger values would not come
// back as they went in.
std::vector<uint8_t> Payload(const Challenge &challenge) {
    std::vector<uint8_t> payload;
    payload.push_back(tokenVersion);
    payload.insert(payload.end(), challenge.nonce, challenge.nonce + challengeNonceBytes);
    Put(payload, challenge.seed, 4);
    Put(payload, static_cast<uint8_t>(challenge.difficulty), 1);
    Put(payload, challenge.rules, 2);
    Put(payload, static_cast<uint64_t>(challenge.issuedAt), 8);
    Put(payload, static_cast<uint64_t>(challenge.expiresAt), 8);
    return payload;
}

void Mac(const BoardSecret &secret, const uint8_t *bytes, size_t size, uint8_t mac[macBytes]) {
    unsigned int length = macBytes;
    if (!HMAC(EVP_sha256(), secret.key, sizeof secret.key, bytes, size, mac, &length)) std::abort();
}

std::string Reason() { return std::strerror(errno); }

bool ReadSecretFile(const std::string &path, BoardSecret &secret, std::string &why) {
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from hanging on a FIFO.
    // The checks below ask the open descriptor, not the path, so they hold for the very file that
    // is read.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = path + ": " + Reason();
        return false;
    }
    struct stat info;
    // One byte more than a well-formed file, so that a longer file gives itself away: 66 bytes
    // read leave at least 65 characters, and DecodeLowerHex wants exactly 64.
    char text[secretFileBytes + 1];
    ssize_t got = -1;
    if (fstat(fd, &info) != 0) {
        why = path + ": " + Reason();
    } else if (!S_ISREG(info.st_mode)) {
        why = path + " is not a regular file";
    } else if (info.st_uid != geteuid()) {
        why = path + " belongs to another user";
    } else if (info.st_mode & (S_IRWXG | S_IRWXO)) {
        why = path + " may be read by others (chmod 600 it)";
    } else {
        got = read(fd, text, sizeof text);
        if (got < 0) why = path + ": " + Reason();
    }
    close(fd);
    if (got < 0) return false;
    std::string hex(text, static_cast<size_t>(got));
    // The final line feed may be missing, as when the file was written by hand.
    if (!hex.empty() && hex.back() == '\n') hex.pop_back();
    if (!DecodeLowerHex(hex, secret.key, secretBytes)) {
        why = path + " does not hold a secret (64 lowercase hex digits)";
        return false;
    }
    return true;
}

// A new file appears whole or not at all: written beside its name, then
// linked to it, which fails when another instance made one first.
bool CreateSecretFile(const std::string &path, std::string &why) {
    BoardSecret secret;
    RandomBytes(secret.key, sizeof secret.key);
    std::string text = EncodeHex(secret.key, sizeof secret.key) + "\n";
    uint8_t suffix[8];
    RandomBytes(suffix, sizeof suffix);
    std::string temporary = path + ".new-" + EncodeHex(suffix, sizeof suffix);
    // The mode is 0600 from the start, so there is no moment in which others could open the file.
    // O_EXCL refuses a name already in use.
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = temporary + ": " + Reason();
        return false;
    }
    // The flush comes before the link, so that the final name does not appear ahead of the
    // contents on disk.
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
    if (!written) why = temporary + ": " + Reason();
    close(fd);
    // EEXIST counts as success: the other instance's secret stands, and the caller reads that one
    // from path.
    if (written && link(temporary.c_str(), path.c_str()) != 0 && errno != EEXIST) {
        why = path + ": " + Reason();
        written = false;
    }
    // Removes the extra name, also after a failure. Once linked, the file lives on under path.
    unlink(temporary.c_str());
    OPENSSL_cleanse(secret.key, sizeof secret.key);
    return written;
}

}  // namespace

// lstat sees a dangling link as something present, so no file is made in its place and
// ReadSecretFile refuses it.
bool LoadOrCreateSecret(const std::string &path, BoardSecret &secret, std::string &why) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            why = path + ": " + Reason();
            return false;
        }
        if (!CreateSecretFile(path, why)) return false;
        BoardLog(LOG_INFO, "made a new secret in %s", path.c_str());
    }
    return ReadSecretFile(path, secret, why);
}

// The MAC of a fixed label, cut to its first 16 bytes, which gives 32 hex digits. Changing the
// label or the length changes the fingerprint of an unchanged secret.
std::string SecretFingerprint(const BoardSecret &secret) {
    static const char label[] = "mirukaro-board secret fingerprint";
    uint8_t mac[macBytes];
    Mac(secret, reinterpret_cast<const uint8_t *>(label), sizeof label - 1, mac);
    return EncodeHex(mac, 16);
}

// now and lifetime must share one unit, since expiresAt is their sum.
Challenge NewChallenge(int32_t difficulty, uint32_t rules, int64_t now, int64_t lifetime) {
    Challenge challenge;
    RandomBytes(challenge.nonce, sizeof challenge.nonce);
    RandomBytes(&challenge.seed, sizeof challenge.seed);
    challenge.difficulty = difficulty;
    challenge.rules = rules;
    challenge.issuedAt = now;
    challenge.expiresAt = now + lifetime;
    return challenge;
}

// 40 bytes of payload and 32 of MAC make 72, which is 96 characters of base64url.
std::string SignChallenge(const Challenge &challenge, const BoardSecret &secret) {
    std::vector<uint8_t> token = Payload(challenge);
    uint8_t mac[macBytes];
    Mac(secret, token.data(), token.size(), mac);
    token.insert(token.end(), mac, mac + macBytes);
    return EncodeBase64Url(token.data(), token.size());
}

// The length is capped before decoding, at 144 characters, and the size is checked before token[0]
// is touched. challenge is written only after the MAC matches. expiresAt is handed back without
// being compared with the time; that is left to the caller.
bool ReadChallenge(const std::string &text, const BoardSecret &secret, Challenge &challenge) {
    std::vector<uint8_t> token;
    if (text.size() > 2 * (payloadBytes + macBytes) || !DecodeBase64Url(text, token) ||
        token.size() != payloadBytes + macBytes || token[0] != tokenVersion)
        return false;
    uint8_t mac[macBytes];
    Mac(secret, token.data(), payloadBytes, mac);
    // CRYPTO_memcmp takes the same time wherever the first difference lies, so timing does not
    // tell how much of a MAC was right.
    if (CRYPTO_memcmp(mac, token.data() + payloadBytes, macBytes) != 0) return false;
    // Skips the version byte. After the nonce, the offsets are seed 0, difficulty 4, rules 5,
    // issuedAt 7 and expiresAt 15.
    const uint8_t *at = token.data() + 1;
    std::memcpy(challenge.nonce, at, challengeNonceBytes);
    at += challengeNonceBytes;
    challenge.seed = static_cast<uint32_t>(Get(at, 4));
    challenge.difficulty = static_cast<int32_t>(Get(at + 4, 1));
    challenge.rules = static_cast<uint32_t>(Get(at + 5, 2));
    challenge.issuedAt = static_cast<int64_t>(Get(at + 7, 8));
    challenge.expiresAt = static_cast<int64_t>(Get(at + 15, 8));
    return true;
}

std::string ChallengeId(const Challenge &challenge) { return EncodeHex(challenge.nonce, sizeof challenge.nonce); }

void Sha256(const void *bytes, size_t size, uint8_t digest[32]) {
    unsigned int length = 32;
    if (!EVP_Digest(bytes, size, digest, &length, EVP_sha256(), nullptr)) std::abort();
}

// RAND_bytes reports success with 1 alone. Going on after a failure would leave keys and nonces
// predictable.
void RandomBytes(void *bytes, size_t size) {
    if (RAND_bytes(static_cast<unsigned char *>(bytes), static_cast<int>(size)) != 1) {
        BoardLog(LOG_ERROR, "the system gives no random numbers");
        std::abort();
    }
}
