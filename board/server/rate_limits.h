// Rate limits: a bucket of requests per key (an address, a player), refilled
// evenly over a minute. Held in memory by each instance; used on the event
// loop's thread alone.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

class RateLimit {
public:
    // perMinute requests a minute, as many at once; 0 for no limit.
    explicit RateLimit(int perMinute) : perMinute_(perMinute) {}
    // Takes one request from key's bucket; false with the seconds until the
    // next one in retryAfter when it is empty.
    bool Take(const std::string &key, int64_t now, int &retryAfter);
    // Forgets full buckets (they are as good as new); called now and then.
    void Sweep(int64_t now);

private:
    struct Bucket {
        double tokens;
        int64_t at;
    };
    double Refill(Bucket &bucket, int64_t now) const;
    int perMinute_;
    std::unordered_map<std::string, Bucket> buckets_;
};

// The key a client's address is limited by: an IPv6 address by its /64, the
// block one subscriber is usually given.
std::string AddressKey(const std::string &address);
