/*
 * Checks two name tests against one table. IsPlainName accepts only a single non-empty component
 * that is not "." or "..". StaysInsideFolder accepts relative paths, including "." and doubled
 * slashes, but rejects any ".." component, any absolute path, empty text and an embedded NUL.
 */
#include "foundation/path_names.h"

#include <gtest/gtest.h>

#include <string>

namespace slabkit {
namespace {

TEST(PathNames, PlainNamesAndPathsThatStayInside) {
    using namespace std::string_literals;
    struct Case {
        std::string name;
        bool plain;
        bool inside;
    };
    // The "s" suffix builds a std::string, so the NUL stays inside the name instead of ending the
    // literal.
    const Case cases[] = {
        {"update.img", true, true},
        {"..hidden", true, true},  // starts with dots, climbs nowhere
        {"a..", true, true},
        {"照片.jpg", true, true},
        {"", false, false},
        {".", false, true},
        {"..", false, false},
        {"Image/update.img", false, true},
        {"./Image//update.img", false, true},
        {"a/../../etc", false, false},
        {"a/..", false, false},
        {"../a", false, false},
        {"/etc/passwd", false, false},
        {"/", false, false},
        {"a\0b"s, false, false},  // NUL would cut the name short for the system
    };
    for (const Case& c : cases) {
        // Streaming the name into the message lets a failing row identify itself.
        EXPECT_EQ(IsPlainName(c.name), c.plain) << "'" << c.name << "'";
        EXPECT_EQ(StaysInsideFolder(c.name), c.inside) << "'" << c.name << "'";
    }
}

}  // namespace
}  // namespace slabkit
