#include "foundation/ascii_text.h"

#include <gtest/gtest.h>

namespace slabkit {
namespace {

// Only A-Z fold: the neighbours "@" and "[", NUL and every byte of a UTF-8 sequence
// stay as they are.
TEST(AsciiText, FoldsOnlyTheLettersAToZ) {
    EXPECT_EQ(AsciiLower("@AZ[`az{"), "@az[`az{");
    EXPECT_EQ(AsciiLower("\xC3\x89TAT.IMG"), "\xC3\x89tat.img");
    EXPECT_EQ(AsciiLower(std::string("A\0B", 3)), std::string("a\0b", 3));
    EXPECT_EQ(AsciiLower(""), "");
}

TEST(AsciiText, ComparesIgnoringCase) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
        bool startsWith;
    };
    const Case cases[] = {
        {"HTTP://host", "http://host", true, true},
        {"Parameter", "parameter", true, true},
        {"http", "http://", false, false},  // shorter than the prefix
        {"https://x", "http://", false, false},
        {"\xC3\x89", "\xC3\xA9", false, false},  // É and é differ: no folding beyond ASCII
        {"", "", true, true},
        {"abc", "", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EqualsIgnoringAsciiCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(StartsWithIgnoringAsciiCase(c.a, c.b), c.startsWith) << c.a << " / " << c.b;
    }
}

}  // namespace
}  // namespace slabkit
