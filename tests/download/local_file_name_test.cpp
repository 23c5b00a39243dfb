// Local file names derived from URLs and read from the store stay in the work folder.
#include "download/local_file_name.h"

#include <gtest/gtest.h>

namespace slabkit {
namespace {

TEST(LocalFileName, UrlNamesAreOneSafeComponent) {
    struct Case {
        const char* url;
        const char* name;
    } cases[] = {
        {"http://h/dl/fw.zip", "fw.zip"},
        {"http://h/dl/get.php?file=../../etc/passwd", "get.php"},  // query dropped
        {"http://h/dl/..", "download"},
        {"http://h/dl/", "download"},
        {"http://h/a\\..\\..\\x.apk", "a_.._.._x.apk"},  // no "\" separators
        {"http://h/x.apk#frag", "x.apk"},
    };
    // The name is the last path segment with query and fragment removed; ".." or an empty segment
    // becomes "download", and each backslash becomes "_".
    for (const Case& c : cases) EXPECT_EQ(UrlLocalFileName(c.url), c.name) << c.url;
}

TEST(LocalFileName, TaskNamesAndIds) {
    // The form is folder/category-id_name; category 1 goes to ROM while 2 and 0 both go to APK.
    EXPECT_EQ(TaskLocalFileName(2, 57, "http://h/x.apk"), "APK/2-57_x.apk");
    EXPECT_EQ(TaskLocalFileName(1, 5, "http://h/fw.zip"), "ROM/1-5_fw.zip");
    EXPECT_EQ(TaskLocalFileName(0, 9, "http://h/"), "APK/0-9_download");
    // The category sits in the millions: 2 * 1000000 + 57.
    EXPECT_EQ(CatalogTaskId(2, 57), 2000057);
}

TEST(LocalFileName, StoredNamesMustStayInside) {
    // Backslashes are turned into "/" rather than rejected.
    EXPECT_EQ(SafeLocalFileName("ROM\\1-5_fw.zip.td"), "ROM/1-5_fw.zip.td");
    for (const char* bad :
         {"", "/etc/passwd", "../x", "ROM/../../x", "ROM//x", "ROM/./x", "ROM/"}) {
        // Empty, absolute, "..", "." and empty segments, and a trailing slash, all give "" so
        // nothing lands outside the work folder.
        EXPECT_EQ(SafeLocalFileName(bad), "") << bad;
    }
}

}  // namespace
}  // namespace slabkit
