/*
 * Tests how the tablet's `ls -l -a` output becomes TEntryList entries, how names are checked as
 * UTF-8 and quoted for the tablet shell, and how folders are listed and links resolved over adb.
 * The ParseListing tests feed literal listings and check each field. The ListRemoteFolder and
 * ResolveRemoteLink tests script answers on test::ScriptedAdb, matched by argument fragments, then
 * compare the recorded adb command lines with their arguments joined by "|". Setting the fake's
 * serial to "" makes it report that no tablet is attached.
 */
#include "filemanager/android_file.h"

#include <gtest/gtest.h>

#include "filemanager/tablet_shell_quote.h"
#include "scripted_adb.h"

namespace slabkit {
namespace {

// What RunCommandToEnd gives for the tablet's "ls -l -a": a leading space, CR LF lines.
const char* const kExampleListing =
    " drwxrwxr-x root     system            2012-06-11 03:06 app\r\n"
    "-rw-r--r-- root     root         1234 2012-06-11 03:06 build.prop\r\n"
    "lrwxrwxrwx root     root              2012-06-11 03:06 sdcard -> /mnt/sdcard\r\n";

// The folder line keeps its leading space and the link line yields no entry. DisplayName is
// BaseName followed by Extension.
TEST(ParseListing, ExampleLinesGiveFolderAndFileButNoLink) {
    TEntryList list;
    ParseListing(kExampleListing, list);
    // Three lines give two entries, so the symlink line is dropped rather than stored with a type
    // of "l".
    ASSERT_EQ(list.size(), 2u);

    EXPECT_EQ(list[0].FileType, "d");
    EXPECT_EQ(list[0].Permissions, "rwxrwxr-x");
    EXPECT_EQ(list[0].Owner, "root");
    EXPECT_EQ(list[0].Group, "system");
    // The folder line has no size column at all, yet Size reads 0 and DateTime still gets the
    // date, so a missing size does not shift the later columns.
    EXPECT_EQ(list[0].Size, 0);
    EXPECT_EQ(list[0].DateTime, "2012-06-11 03:06");
    EXPECT_EQ(list[0].BaseName, "app");
    EXPECT_EQ(list[0].Extension, "");
    EXPECT_EQ(list[0].DisplayName, "app");

    EXPECT_EQ(list[1].FileType, "-");
    EXPECT_EQ(list[1].Permissions, "rw-r--r--");
    EXPECT_EQ(list[1].Size, 1234);
    EXPECT_EQ(list[1].DateTime, "2012-06-11 03:06");
    // The name is split at its last dot: "build.prop" gives "build" and ".prop".
    EXPECT_EQ(list[1].BaseName, "build");
    EXPECT_EQ(list[1].Extension, ".prop");
    EXPECT_EQ(list[1].DisplayName, "build.prop");
    EXPECT_EQ(list[1].RawName, "build.prop");
}

// One name case: the name as it appears in the listing, then the expected BaseName, Extension and
// DisplayName.
struct NameCase {
    const char* raw;
    const char* base;
    const char* ext;
    const char* display;
};

// The cases cover several splits. "archive.tar.gz" splits at the last dot into "archive.tar" and
// ".gz". A leading-dot name is all extension. A name with no dot has no extension. Inner blanks
// and non-ASCII UTF-8 are kept. A name that is not UTF-8 leaves all three display fields empty.
TEST(ParseListing, FileNamesSplitIntoBaseAndExtension) {
    const NameCase cases[] = {
        {"archive.tar.gz", "archive.tar", ".gz", "archive.tar.gz"},
        {".bashrc", "", ".bashrc", ".bashrc"},
        {"README", "README", "", "README"},
        {"my file.txt", "my file", ".txt", "my file.txt"},
        {"  two  blanks  .txt", "two  blanks  ", ".txt", "two  blanks  .txt"},
        {"照片.jpg", "照片", ".jpg", "照片.jpg"},
        {"\xD5\xD5\xC6\xAC.jpg", "", "", ""},  // GBK bytes: not UTF-8, shown empty
        {"a'b $(touch x).txt", "a'b $(touch x)", ".txt", "a'b $(touch x).txt"},
    };
    for (const NameCase& c : cases) {
        TEntryList list;
        // Each name is set into a file line of size 10 that starts with a space, like the first
        // line of real output.
        ParseListing(std::string(" -rw-r--r-- root     root           10 2012-06-11 03:06 ") +
                         c.raw + "\r\n",
                     list);
        ASSERT_EQ(list.size(), 1u) << c.raw;
        EXPECT_EQ(list[0].BaseName, c.base) << c.raw;
        EXPECT_EQ(list[0].Extension, c.ext) << c.raw;
        EXPECT_EQ(list[0].DisplayName, c.display) << c.raw;
        // Leading blanks of a name are lost; everything else is kept byte for byte.
        std::string raw = c.raw;
        // The expected RawName drops only the leading spaces, so "  two  blanks  .txt" is expected
        // as "two  blanks  .txt".
        raw.erase(0, raw.find_first_not_of(' '));
        EXPECT_EQ(list[0].RawName, raw) << c.raw;
    }
}

// Sizes above INT32_MAX (2147483648, 3000000000) and non-numeric text ("12x") read as 0, while
// 2147483647 is kept exactly.
TEST(ParseListing, SizesOutsideThirtyTwoBitsReadAsZero) {
    const std::pair<const char*, int32_t> cases[] = {
        {"3000000000", 0}, {"2147483648", 0}, {"2147483647", 2147483647}, {"12x", 0}, {"0", 0},
    };
    for (const auto& [column, size] : cases) {
        TEntryList list;
        // There is no leading space, and the columns are separated by single blanks, so the parse
        // does not depend on the padded widths of real output.
        ParseListing(
            std::string("-rw-r--r-- root root ") + column + " 2012-06-11 03:06 big.bin\r\n", list);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].Size, size) << column;
    }
}

// Error text, blank lines, lines of 20 bytes or fewer, character devices, sockets and the "total"
// line all add nothing. The same list is passed to all three calls and stays empty.
TEST(ParseListing, ErrorsShortLinesAndOtherTypesGiveNothing) {
    TEntryList list;
    ParseListing(" /nosuch: No such file or directory\r\n", list);
    ParseListing(" \r\n\r\n-rw-r--r-- x\r\n", list);  // 20 bytes or fewer
    ParseListing(
        "crw-rw-rw- root     root       1,   3 2012-06-11 03:06 null\r\n"
        "srw-rw---- root     root              2012-06-11 03:06 sock\r\n"
        "total 4\r\n",
        list);
    EXPECT_TRUE(list.empty());
}

// ParseListing appends and never clears. Parsing the example twice places the second "app" at
// index 2, and ClearEntryList empties the list.
TEST(ParseListing, AppendsInLineOrder) {
    TEntryList list;
    ParseListing(kExampleListing, list);
    ParseListing(kExampleListing, list);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[2].RawName, "app");
    ClearEntryList(list);
    EXPECT_TRUE(list.empty());
}

// A name that is valid UTF-8 is returned unchanged; anything else gives "". Overlong forms,
// surrogate code points and cut-short sequences all count as invalid.
TEST(DecodeTabletName, AcceptsUtf8AndRejectsEverythingElse) {
    EXPECT_EQ(DecodeTabletName("游戏"), "游戏");
    EXPECT_EQ(DecodeTabletName("\xD3\xCE\xCF\xB7"), "");  // GBK
    EXPECT_EQ(DecodeTabletName("\xC0\xAF"), "");          // overlong "/"
    EXPECT_EQ(DecodeTabletName("\xED\xA0\x80"), "");      // surrogate
    EXPECT_EQ(DecodeTabletName("\xE6\xB8"), "");          // cut short
}

// A string of plain path characters passes through as is; anything else is wrapped in single
// quotes. An inner quote becomes '\'' (close, escaped quote, reopen). The empty string becomes ''
// so that it still stays one argument.
TEST(QuoteForTabletShell, PlainNamesStayAndEverythingElseIsSingleQuoted) {
    EXPECT_EQ(QuoteForTabletShell("/mnt/sdcard/DCIM"), "/mnt/sdcard/DCIM");
    EXPECT_EQ(QuoteForTabletShell("/mnt/sdcard/my file.txt"), "'/mnt/sdcard/my file.txt'");
    EXPECT_EQ(QuoteForTabletShell("a'b $(touch x).txt"), "'a'\\''b $(touch x).txt'");
    EXPECT_EQ(QuoteForTabletShell("x;reboot"), "'x;reboot'");
    EXPECT_EQ(QuoteForTabletShell("`id`\n"), "'`id`\n'");
    EXPECT_EQ(QuoteForTabletShell(""), "''");
}

// An empty folder is listed as "/", and a folder with a blank is quoted into a single argument
// after `shell ls -l -a`. Both calls append to the same list, giving 2 + 2 entries.
TEST(ListRemoteFolder, ListsThroughTheSerialWithTheFolderQuoted) {
    test::ScriptedAdb fake;
    // Skipping the first character gives the listing without its leading space.
    fake.Answer({"ls"}, kExampleListing + 1);
    TEntryList list;
    ASSERT_TRUE(ListRemoteFolder(fake.Adb(), "", list));
    ASSERT_TRUE(ListRemoteFolder(fake.Adb(), "/mnt/my card", list));
    EXPECT_EQ(list.size(), 4u);
    const std::vector<std::string> expected = {
        "adb|-s|0123456789ABCDEF|shell|ls|-l|-a|/",
        "adb|-s|0123456789ABCDEF|shell|ls|-l|-a|'/mnt/my card'",
    };
    EXPECT_EQ(fake.Lines(), expected);
}

// What ls or adb said went wrong is kept apart from the entries; a folder whose name
// starts with "-" is handed to ls as a path.
TEST(ListRemoteFolder, ReportsTheListingsErrorsAndNeverPassesAnOption) {
    // What the fake prints for `ls`, and what ListRemoteFolder should report as errors.
    struct Case {
        const char* output;
        const char* errors;
    };
    // Lines that are not entries ("No such file", "opendir failed", "error: device offline")
    // become the error text, with the leading space and CR LF removed. A "total" line, a link
    // line, or a lone space adds no error.
    const Case cases[] = {
        {" drwxr-xr-x root     root              2012-06-11 03:06 a\r\n", ""},
        {" /nonexistent: No such file or directory\r\n", "/nonexistent: No such file or directory"},
        {" opendir failed, Permission denied\r\n", "opendir failed, Permission denied"},
        {" total 8\r\n-rw-r--r-- root root 5 2012-06-11 03:06 a.txt\r\nerror: device offline\r\n",
         "error: device offline"},
        {" lrwxrwxrwx root     root              2012-06-11 03:06 sdcard -> /mnt/sdcard\r\n", ""},
        {" ", ""},
    };
    for (const Case& c : cases) {
        test::ScriptedAdb fake;
        fake.Answer({"ls"}, c.output);
        TEntryList list;
        // It starts as "stale" to show that errors is replaced, not appended to, even when nothing
        // went wrong.
        std::string errors = "stale";
        // The result is true whenever ls ran, even if it reported errors.
        ASSERT_TRUE(ListRemoteFolder(fake.Adb(), "-x", list, &errors));
        EXPECT_EQ(errors, c.errors) << c.output;
        // "-x" reaches ls as "./-x", so it cannot be read as an option.
        EXPECT_EQ(fake.Lines().back(), "adb|-s|0123456789ABCDEF|shell|ls|-l|-a|./-x");
    }
}

// With no serial, ListRemoteFolder returns false, runs no command, and leaves the list as it was.
TEST(ListRemoteFolder, WithoutTabletLeavesTheListAlone) {
    test::ScriptedAdb fake;
    fake.serial = "";
    // The list starts with one default entry, to show that nothing is cleared.
    TEntryList list(1);
    EXPECT_FALSE(ListRemoteFolder(fake.Adb(), "/", list));
    EXPECT_EQ(list.size(), 1u);
    EXPECT_TRUE(fake.commands.empty());
}

// realpath's answer is used with its CR LF trimmed, and no other command runs. If realpath prints
// no path, `ls -l -d` is run and the target after "->" is taken. A plain folder line gives the
// path back unchanged. With no serial the result is "".
TEST(ResolveRemoteLink, PrefersRealpathThenTheLinkTargetThenThePathItself) {
    {
        test::ScriptedAdb fake;
        fake.Answer({"realpath"}, "/mnt/sdcard\r\n");
        EXPECT_EQ(ResolveRemoteLink(fake.Adb(), "/sdcard"), "/mnt/sdcard");
        // A usable realpath answer means `ls -l -d` is never run.
        EXPECT_EQ(fake.commands.size(), 1u);
    }
    {
        test::ScriptedAdb fake;
        fake.Answer({"realpath"}, "busybox: not found\r\n");
        fake.Answer({"-d"},
                    "lrwxrwxrwx root     root              2012-06-11 03:06 sdcard -> "
                    "/mnt/sdcard\r\n");
        EXPECT_EQ(ResolveRemoteLink(fake.Adb(), "/sdcard"), "/mnt/sdcard");
        // The fallback lists the link itself with -d, so ls does not follow it into the folder.
        EXPECT_EQ(fake.Lines().back(), "adb|-s|0123456789ABCDEF|shell|ls|-l|-d|/sdcard");
    }
    {
        test::ScriptedAdb fake;  // a real folder and no realpath
        fake.Answer({"-d"}, "drwxrwxr-x system   system            2012-06-11 03:06 sdcard\r\n");
        EXPECT_EQ(ResolveRemoteLink(fake.Adb(), "/sdcard"), "/sdcard");
    }
    {
        test::ScriptedAdb fake;
        fake.serial = "";
        EXPECT_EQ(ResolveRemoteLink(fake.Adb(), "/sdcard"), "");
    }
}

}  // namespace
}  // namespace slabkit
