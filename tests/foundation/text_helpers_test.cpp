/*
 * Table-driven checks of the program's text and file helpers: version comparison, size and speed
 * formatting, splitting, name extraction, small parsers, permission strings and package detection
 * by content. Each row streams its input into the failure message, so a failing row names itself.
 */
#include <gtest/gtest.h>

#include "foundation/UGlobal.h"
#include "foundation/ascii_text.h"
#include "foundation/command_runner.h"
#include "foundation/tablet_shell_text.h"
#include "support/temp_folder.h"

namespace slabkit {
namespace {

TEST(IsOlderVersion, ComparesComponentByComponentThenTheRemainder) {
    struct Case {
        const char* current;
        const char* other;
        bool older;
    };
    const Case cases[] = {
        {"1.0.17.5", "", false},
        {"1.0.17.5", "1.0.17.5", false},
        {"1.0.17.5", "1.0.18.0", true},
        {"1.0.12.604", "1.0.13.1", true},
        {"1.2.3.4", "1.10.0.0", true},
        {"1.10.0.0", "1.9.0.0", false},
        {"1.0.12", "1.0.12.1", false},  // the remainder "12.1" counts as 0
        {"1.0.12.1", "1.0.12", true},   // here "12.1" (0) is below 12
        {"1.0.9", "1.0.10", true},      // remainders compare as numbers
        {"1..5", "1..6", false},        // empty component: whole remainders, both 0
        {"", "1.0", false},             // 0 against the remainder "1.0" (0)
        {"1.x.0", "1.1.0", true},       // a non-number counts as 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsOlderVersion(c.current, c.other), c.older) << c.current << " vs " << c.other;
    }
}

TEST(FormatSizes, StrictLimitsTwoDecimalsTiesToEven) {
    struct Case {
        int64_t bytes;
        const char* size;
        const char* taskSize;
    };
    // Up to 1024 bytes print as bytes. Above that the value is divided by 1024 and printed with
    // two decimals, moving to the next unit only past 1024 of the current one. For example, 1152 /
    // 1024 = 1.125 rounds to its even neighbour, 1.12. FormatTaskSize differs only in its byte
    // suffix and its own text for zero or less.
    const Case cases[] = {
        {0, "0B", "未知"},
        {-5, "0B", "未知"},
        {1, "1B", "1字节"},
        {1024, "1024B", "1024字节"},
        {1025, "1.00K", "1.00K"},
        {1152, "1.12K", "1.12K"},  // 1.125: tie goes to the even digit
        {1408, "1.38K", "1.38K"},  // 1.375: tie goes to the even digit
        {1536, "1.50K", "1.50K"},
        {1048576, "1024.00K", "1024.00K"},
        {1572864, "1.50M", "1.50M"},
        {1073741824, "1024.00M", "1024.00M"},
        {1073741825, "1.00G", "1.00G"},
        {5368709120, "5.00G", "5.00G"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatSize(c.bytes), c.size) << c.bytes;
        EXPECT_EQ(FormatTaskSize(c.bytes), c.taskSize) << c.bytes;
    }
}

TEST(FormatSpeed, RoundsSmallRatesToEvenAndScalesLargeOnes) {
    struct Case {
        double rate;
        const char* text;
    };
    // Rates up to 1024 are rounded to whole bytes with halves to even: 512.5 goes to 512 and 513.5
    // to 514. Larger rates scale like sizes, and a negative rate is printed as it is.
    const Case cases[] = {
        {0, "0字节/S"},          {512.5, "512字节/S"}, {513.5, "514字节/S"},
        {0.4, "0字节/S"},        {1024, "1024字节/S"}, {1024.5, "1.00K/S"},
        {1048576, "1024.00K/S"}, {1572864, "1.50M/S"}, {1073741824.0 * 2, "2.00G/S"},
        {-1, "-1字节/S"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatSpeed(c.rate), c.text) << c.rate;
}

TEST(SplitText, AppendsPiecesKeepingInnerAndLeadingEmptyOnes) {
    struct Case {
        const char* text;
        const char* separator;
        std::vector<std::string> pieces;
    };
    // A trailing separator adds no empty piece, but leading and inner ones do, and empty text adds
    // nothing.
    const std::vector<Case> cases = {
        {"a,b", ",", {"a", "b"}},
        {"a,", ",", {"a"}},
        {",a", ",", {"", "a"}},
        {"a,,b", ",", {"a", "", "b"}},
        {"", ",", {}},
        {"abc", ",", {"abc"}},
        {"/mnt/sdcard/a", "/", {"", "mnt", "sdcard", "a"}},
        {"x\r\ny\r\n", "\r\n", {"x", "y"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> list;
        SplitText(c.text, c.separator, list);
        EXPECT_EQ(list, c.pieces) << c.text;
    }
    // SplitText appends, so entries already in the list stay in front.
    std::vector<std::string> list = {"kept"};
    SplitText("a,b", ",", list);
    EXPECT_EQ(list, (std::vector<std::string>{"kept", "a", "b"}));
}

TEST(NameHelpers, TakeTheirPartAfterTheLastSeparator) {
    EXPECT_EQ(GetFileExt("README"), "");
    // The extension starts at the last dot, so a name that only begins with a dot is all
    // extension.
    EXPECT_EQ(GetFileExt("a.tar.gz"), ".gz");
    EXPECT_EQ(GetFileExt(".bashrc"), ".bashrc");
    EXPECT_EQ(GetUrlFileName("http://h/p/rom.zip"), "rom.zip");
    EXPECT_EQ(GetUrlFileName("rom.zip"), "rom.zip");
    EXPECT_EQ(GetUrlFileName("http://h/p/"), "");
    // Both '/' and '\' count as separators, whichever comes last.
    EXPECT_EQ(GetPathFileName("C:\\a/b\\c.apk"), "c.apk");
    EXPECT_EQ(GetPathFileName("/x/y/照片.jpg"), "照片.jpg");
    EXPECT_EQ(GetPathFileName("plain"), "plain");
    // LastPos is 1-based: the last '/' in /mnt/sdcard/a is the 12th character. 0 means not found,
    // and an empty needle also gives 0.
    EXPECT_EQ(LastPos("/", "/mnt/sdcard/a"), 12);
    EXPECT_EQ(LastPos("ab", "abcab"), 4);
    EXPECT_EQ(LastPos("z", "abc"), 0);
    EXPECT_EQ(LastPos("", "abc"), 0);
}

TEST(SmallHelpers, VendorIdsNumbersTrimAndTime) {
    // Vendor ids match as exact four-character strings in either letter case. A changed digit or a
    // leading blank fails.
    EXPECT_TRUE(IsTabletVendorId("18D1"));
    EXPECT_TRUE(IsTabletVendorId("2207"));
    EXPECT_TRUE(IsTabletVendorId("0BB4"));
    EXPECT_TRUE(IsTabletVendorId("071b"));
    EXPECT_FALSE(IsTabletVendorId("18d2"));
    EXPECT_FALSE(IsTabletVendorId(" 2207"));

    EXPECT_EQ(ParseDecimal("30"), 30);
    EXPECT_EQ(ParseDecimal("-7"), -7);
    EXPECT_EQ(ParseDecimal("3x"), 0);
    EXPECT_EQ(ParseDecimal(""), 0);
    // ParseDecimal returns 0 for empty text, trailing garbage and values too large for its result,
    // so 0 alone cannot tell failure from a real zero.
    EXPECT_EQ(ParseDecimal("99999999999"), 0);
    EXPECT_EQ(Trim(" \t\r\nmodel \r\n"), "model");

    std::tm t = UnixTimeToDateTime(1339383960);  // 2012-06-11 03:06:00
    EXPECT_EQ(t.tm_year + 1900, 2012);
    EXPECT_EQ(t.tm_mon + 1, 6);
    EXPECT_EQ(t.tm_mday, 11);
    EXPECT_EQ(t.tm_hour, 3);
    EXPECT_EQ(t.tm_min, 6);
    // tm_year counts from 1900, so time 0 gives 70.
    EXPECT_EQ(UnixTimeToDateTime(0).tm_year, 70);
}

TEST(PermissionsToMode, OneDigitPerTriple) {
    // Each triple gives one digit, adding 4 for r, 2 for w and 1 only for a literal x. So 's' and
    // 't' count as no execute, and input shorter than nine characters gives 000.
    EXPECT_EQ(PermissionsToMode("rwxr-xr-x"), "755");
    EXPECT_EQ(PermissionsToMode("rw-r--r--"), "644");
    EXPECT_EQ(PermissionsToMode("rwsr-xr-x"), "655");
    EXPECT_EQ(PermissionsToMode("rwxrwxrwt"), "776");
    EXPECT_EQ(PermissionsToMode("rwx"), "000");
    EXPECT_EQ(PermissionsToMode(""), "000");
    EXPECT_FALSE(HasNonAsciiChar(""));
    EXPECT_FALSE(HasNonAsciiChar("photo.jpg"));
    EXPECT_TRUE(HasNonAsciiChar("照片.jpg"));
    // Any byte above 0x7F counts as non-ASCII, whether or not it forms valid UTF-8.
    EXPECT_TRUE(HasNonAsciiChar("\x80"));
}

TEST(DetectPackageType, DecidesByContentOnly) {
    testing::TempFolder dir;
    struct Case {
        const char* name;
        std::string bytes;
        const char* type;
    };
    // The type comes from leading signature bytes, whatever the file's name or extension. Too few
    // bytes, unknown bytes or an empty file give empty text.
    const Case cases[] = {
        {"image.zip", std::string("RKFW\x01\x02", 6), ".img"},
        {"a.img", std::string("PK\x03\x04rest", 8), ".zip"},
        {"b", std::string("Rar!\x1a\x07", 6), ".rar"},
        {"short.zip", "PK\x03", ""},
        {"other.rar", "GIF89a", ""},
        {"empty.img", "", ""},
    };
    for (const Case& c : cases) {
        dir.Write(c.name, c.bytes);
        EXPECT_EQ(DetectPackageType(dir.Path() + c.name), c.type) << c.name;
    }
    // A missing file and a folder both give empty text rather than an error.
    EXPECT_EQ(DetectPackageType(dir.Path() + "missing.zip"), "");
    EXPECT_EQ(DetectPackageType(dir.Path()), "");  // a folder
}

}  // namespace
}  // namespace slabkit
