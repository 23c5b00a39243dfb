#include "foundation/percent.h"

#include <gtest/gtest.h>

namespace slabkit {
namespace {

TEST(PercentHalfToEven, RoundsToNearestWithHalvesToTheEvenNeighbour) {
    struct Case {
        uint64_t done, total;
        int percent;
    };
    const Case cases[] = {
        {1, 8, 12},
        {2, 8, 25},
        {3, 8, 38},
        {5, 8, 62},
        {7, 8, 88},
        {8, 8, 100},
        {1, 3, 33},
        {2, 3, 67},
        {1, 200, 0},  // 0.5 goes down to 0
        {3, 200, 2},  // 1.5 goes up to 2
        {0, 0, 0},
        {5, 0, 0},                        // nothing to do yet
        {0xFFFFFFFFu, 0xFFFFFFFFu, 100},  // 32-bit counts times 100 do not wrap
        {0x7FFFFFFFu, 0xFFFFFFFFu, 50},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PercentHalfToEven(c.done, c.total), c.percent) << c.done << "/" << c.total;
    }
}

}  // namespace
}  // namespace slabkit
