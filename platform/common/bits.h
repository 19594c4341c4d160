// The bits of a float or a double, for comparing values exactly and for
// taking them apart.
#pragma once

#include <cstdint>
#include <cstring>

template <typename T> inline uint64_t BitsOf(T value) {
    static_assert(sizeof(T) <= sizeof(uint64_t), "a float or a double");
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    return bits;
}
