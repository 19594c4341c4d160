// The server's secret and the challenges it signs with it. A challenge is
// stateless: its seed, difficulty, rules and times travel in the token, under
// an HMAC-SHA256 of the secret, so that no instance needs to remember it
// until it is used (used ones are kept in the database).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t secretBytes = 32;
constexpr size_t challengeNonceBytes = 16;

struct BoardSecret {
    uint8_t key[secretBytes] = {};
};

// Reads the secret from path, or makes a new one there when nothing is there
// (only this user may read it). The file is 64 hex digits and a line feed;
// one that others may read, a link or anything but a regular file of ours is
// refused. False with the reason in why.
bool LoadOrCreateSecret(const std::string &path, BoardSecret &secret, std::string &why);
// Names the secret without giving it away: the instances sharing one
// database check that they share one secret.
std::string SecretFingerprint(const BoardSecret &secret);

struct Challenge {
    uint8_t nonce[challengeNonceBytes] = {};
    uint32_t seed = 0;
    int32_t difficulty = 0;   // as the API numbers them, from 1
    uint32_t rules = 0;
    int64_t issuedAt = 0;     // milliseconds since 1970
    int64_t expiresAt = 0;
};

// A new challenge with a random nonce and seed.
Challenge NewChallenge(int32_t difficulty, uint32_t rules, int64_t now, int64_t lifetime);
std::string SignChallenge(const Challenge &challenge, const BoardSecret &secret);
// False for anything this board did not sign.
bool ReadChallenge(const std::string &token, const BoardSecret &secret, Challenge &challenge);
// The challenge's name in the table of used ones.
std::string ChallengeId(const Challenge &challenge);

// SHA-256 of bytes.
void Sha256(const void *bytes, size_t size, uint8_t digest[32]);
// Bytes from the system's generator; the program ends if it has none.
void RandomBytes(void *bytes, size_t size);
