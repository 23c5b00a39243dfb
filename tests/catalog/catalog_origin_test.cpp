// The catalog origin, the loading-picture rule and the SoftConfig text.
#include "catalog/catalog_origin.h"

#include <gtest/gtest.h>

#include "catalog/soft_config.h"

namespace slabkit {
namespace {

TEST(CatalogOriginTest, OnlyTheToolHostsSchemeHostAndPortAreTheCatalogOrigin) {
    EXPECT_EQ(CatalogOrigin("Tool.Example.com"), "http://tool.example.com");
    EXPECT_EQ(CatalogOrigin("127.0.0.1:8080"), "http://127.0.0.1:8080");
    EXPECT_EQ(CatalogOrigin("127.0.0.1:80"), "http://127.0.0.1");
    struct Case {
        const char* address;
        const char* toolHost;
        bool catalog;
    };
    const Case cases[] = {
        {"http://tool.example.com/rom.php?v=1", "tool.example.com", true},
        {"HTTP://TOOL.example.com:80/x#y", "tool.example.com", true},
        {"http://127.0.0.1:8080/soft.php", "127.0.0.1:8080", true},
        {"http://127.0.0.1:8081/soft.php", "127.0.0.1:8080", false},  // another port
        {"http://localhost:8080/soft.php", "127.0.0.1:8080", false},  // another host
        {"https://tool.example.com/", "tool.example.com", false},     // another scheme
        {"http://tool.example.com.evil.test/", "tool.example.com", false},
        {"http://evil.test/?http://tool.example.com/", "tool.example.com", false},
        {"http://tool.example.com@evil.test/", "tool.example.com", false},
        {"about:blank", "tool.example.com", false},
        {"data:text/html,x", "tool.example.com", false},
        {"", "", false},
    };
    // Each failing case prints its address, so a broken row can be found in the table.
    for (const Case& c : cases)
        EXPECT_EQ(IsCatalogOrigin(c.address, c.toolHost), c.catalog) << c.address;
}

// The second argument forces hiding. Without it, an address that contains "javascript" in any
// letter case, anywhere, even in a file name, keeps the page shown.
TEST(CatalogOriginTest, CatalogsHideWhileLoadingUnlessTheAddressMentionsScript) {
    EXPECT_TRUE(HidesWhileLoading("http://h/rom.php", false));
    EXPECT_FALSE(HidesWhileLoading("JavaScript:void(0)", false));
    EXPECT_FALSE(HidesWhileLoading("http://h/javascript-help.html", false));
    EXPECT_TRUE(HidesWhileLoading("javascript:void(0)", true));  // the promotion page always
}

// The d value is four two-digit fields: year, month, day, hour. tm_year 112 gives 12 (years since
// 1900, last two digits). tm_mon 5 gives 06 because months count from zero, so the result is
// 12060415. In the second case, tm_year 126, tm_mon 0, day 9 and hour 0 give 26010900, with each
// field zero-padded.
TEST(CatalogOriginTest, SoftConfigCarriesTheVersionAndTheHour) {
    std::tm t{};
    t.tm_year = 112;  // 2012
    t.tm_mon = 5;     // June
    t.tm_mday = 4;
    t.tm_hour = 15;
    EXPECT_EQ(SoftConfigText("1.0.12.604", t), "{v:\"1.0.12.604\",d:12060415}");
    t = {};
    t.tm_year = 126;
    t.tm_mon = 0;
    t.tm_mday = 9;
    t.tm_hour = 0;
    EXPECT_EQ(SoftConfigText("1.0.17.5", t), "{v:\"1.0.17.5\",d:26010900}");
}

}  // namespace
}  // namespace slabkit
