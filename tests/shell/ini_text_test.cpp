/*
 * Checks how FIniText::Parse reads INI text and how ReadString, ReadInteger and EntryCount look
 * values up in the result. Section and key names match in any letter case, and blank space around
 * names and values is dropped. Lines starting with ';' and lines before the first section are
 * skipped. A section named twice adds to the same section, and a key given twice keeps its first
 * value.
 */
#include "shell/core/ini_text.h"

#include <gtest/gtest.h>

namespace slabkit {
namespace {

// The value keeps everything after the first '=', so "y=1=2" survives whole. A line without '='
// still counts as an entry, with an empty value, which is why the server section holds two
// entries.
TEST(IniTextTest, LinesSectionsKeysAndComments) {
    const FIniText ini = FIniText::Parse(
        "Version=9.9.9.9\r\n"  // before any section: ignored
        "  [ General ]  \r\n"
        "\tVersion = 1.0.18.0 \t\r\n"
        "; Version=2.0.0.0\n"
        "\n"
        "downsite= http://a.example/x?y=1=2 \n"
        "version=3.0.0.0\n"  // a repeated key: the first value counts
        "[SERVER]\n"
        "s1=one\n"
        "bare line\n"
        "[general]\n"
        "fromsite=1");  // no line end at the end of the text
    EXPECT_EQ(ini.ReadString("general", "VERSION", "-"), "1.0.18.0");
    EXPECT_EQ(ini.ReadString("General", "downsite", "-"), "http://a.example/x?y=1=2");
    EXPECT_EQ(ini.ReadString("General", "fromsite", "-"), "1");
    EXPECT_EQ(ini.ReadString("General", "missing", "-"), "-");
    EXPECT_EQ(ini.ReadString("Other", "Version", "-"), "-");
    EXPECT_EQ(ini.EntryCount("server"), 2);
    EXPECT_EQ(ini.ReadString("server", "bare line", "-"), "");
    EXPECT_EQ(ini.EntryCount("nothing"), 0);
}

// Only an optional sign followed by decimal digits is accepted. "99999999999" is too large for an
// int, and "0x10" is not decimal, so both fall back to the default.
TEST(IniTextTest, IntegersFallBackToTheDefaultWhenNotANumber) {
    struct Case {
        const char* value;
        int expected;
    } cases[] = {{"0", 0},  {"12", 12}, {"-3", -3},         {"+4", 4},  {"", 7},    {"x", 7},
                 {"1x", 7}, {"1.5", 7}, {"99999999999", 7}, {"+-1", 7}, {"0x10", 7}};
    for (const Case& c : cases) {
        FIniText ini = FIniText::Parse(std::string("[a]\nk=") + c.value + "\n");
        EXPECT_EQ(ini.ReadInteger("a", "k", 7), c.expected) << "'" << c.value << "'";
    }
    EXPECT_EQ(FIniText::Parse("").ReadInteger("a", "k", 7), 7);
}

}  // namespace
}  // namespace slabkit
