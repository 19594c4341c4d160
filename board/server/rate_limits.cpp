/*
 * Counts requests against buckets that refill without a timer: Refill adds what the time since the
 * last look has earned. Take creates a missing bucket full and spends from it, and Sweep drops
 * those that are full again.
 */
#include "rate_limits.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cmath>
#include <cstring>

double RateLimit::Refill(Bucket &bucket, int64_t now) const {
    // Times are in milliseconds: at 30 a minute, 1000 ms earn 1000 * 30 / 60000 = 0.5 of a
    // request. A clock that steps back earns nothing.
    double elapsed = static_cast<double>(std::max<int64_t>(0, now - bucket.at));
    bucket.tokens = std::min<double>(perMinute_, bucket.tokens + elapsed * perMinute_ / 60000.0);
    bucket.at = now;
    return bucket.tokens;
}

bool RateLimit::Take(const std::string &key, int64_t now, int &retryAfter) {
    if (perMinute_ <= 0) return true;
    auto found = buckets_.try_emplace(key, Bucket{static_cast<double>(perMinute_), now}).first;
    if (Refill(found->second, now) >= 1) {
        found->second.tokens -= 1;
        return true;
    }
    double missing = 1 - found->second.tokens;
    // With 0.25 left at 30 a minute, 0.75 * 60 / 30 = 1.5 seconds, rounded up to 2.
    retryAfter = std::max(1, static_cast<int>(std::ceil(missing * 60.0 / perMinute_)));
    return false;
}

void RateLimit::Sweep(int64_t now) {
    for (auto it = buckets_.begin(); it != buckets_.end();)
        it = Refill(it->second, now) >= perMinute_ ? buckets_.erase(it) : std::next(it);
}

std::string AddressKey(const std::string &address) {
    unsigned char bytes[16];
    if (inet_pton(AF_INET6, address.c_str(), bytes) != 1) return address;
    std::memset(bytes + 8, 0, 8);
    char text[INET6_ADDRSTRLEN];
    inet_ntop(AF_INET6, bytes, text, sizeof text);
    return std::string(text) + "/64";
}
