/*
 * Rounds done/total×100 to a whole percent using 64-bit integer division only.
 */
#include "apk/apk_progress.h"

#include <cstdint>

namespace slabkit {

int ProgressPercent(int done, int total) {
    if (total <= 0) return 0;
    const int64_t numerator = static_cast<int64_t>(done) * 100;
    int64_t quotient = numerator / total;
    const int64_t twiceRemainder = (numerator % total) * 2;
    // 5/8: 500/8 is 62 remainder 4; doubled that is 8, equal to total, and 62 is even, so 62
    // stays.
    if (twiceRemainder > total || (twiceRemainder == total && quotient % 2 != 0)) ++quotient;
    return static_cast<int>(quotient);
}

}  // namespace slabkit
