// Progress percentages of the flash job and the APK workers.
#pragma once

#include <cstdint>

namespace slabkit {

// done / total x 100 rounded to the nearest integer, halves to the even neighbour
// (1/8 -> 12, 3/8 -> 38); 0 when total is 0. Exact: no floating point, no overflow for
// any 32-bit count. Pure, any thread.
inline int PercentHalfToEven(uint64_t done, uint64_t total) {
    if (total == 0) return 0;
    const uint64_t scaled = done * 100;
    uint64_t quotient = scaled / total;
    const uint64_t twiceRemainder = (scaled % total) * 2;
    if (twiceRemainder > total || (twiceRemainder == total && (quotient & 1))) ++quotient;
    return static_cast<int>(quotient);
}

}  // namespace slabkit
