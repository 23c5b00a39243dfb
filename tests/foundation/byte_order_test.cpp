#include "foundation/byte_order.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace slabkit {
namespace {

// The top byte must not go through a signed int (0x80 << 24 would overflow).
TEST(ByteOrder, ReadsWritesAndAppendsLeastSignificantByteFirst) {
    const uint8_t bytes[] = {0x55, 0x53, 0x42, 0xC3};
    EXPECT_EQ(ReadLe32(bytes), 0xC3425355u);

    uint8_t written[6] = {0xEE, 0, 0, 0, 0, 0xEE};
    WriteLe32(written + 1, 0x80FF0102u);
    const uint8_t expected[6] = {0xEE, 0x02, 0x01, 0xFF, 0x80, 0xEE};  // neighbours untouched
    EXPECT_TRUE(std::equal(written, written + 6, expected));

    std::vector<uint8_t> out = {0x11};
    AppendLe32(out, 0xDEADBEEFu);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x11, 0xEF, 0xBE, 0xAD, 0xDE}));
    EXPECT_EQ(ReadLe32(out.data() + 1), 0xDEADBEEFu);
}

}  // namespace
}  // namespace slabkit
