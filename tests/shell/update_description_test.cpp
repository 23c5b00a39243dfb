// The evaluation rules on their own; the same table runs end to end against a local
// server in update_checker_test.cpp.
#include "shell/core/update_description.h"

#include <gtest/gtest.h>

#include "shell/core/web_address.h"

namespace slabkit {
namespace {

TEST(UpdateDescriptionTest, DecimalNumbers) {
    EXPECT_EQ(ParseDecimalNumber("1.1"), 1.1);
    EXPECT_EQ(ParseDecimalNumber("2"), 2.0);
    EXPECT_EQ(ParseDecimalNumber("-0.5"), -0.5);
    EXPECT_EQ(ParseDecimalNumber("+1.0"), 1.0);
    // Each of these must be refused: empty, a lone dot, two dots, a comma, letters, an exponent,
    // infinity and a leading space; the streamed text names the one that failed.
    for (const char* bad : {"", ".", "1.2.3", "1,1", "abc", "1e3", "inf", " 1"}) {
        EXPECT_EQ(ParseDecimalNumber(bad), std::nullopt) << bad;
    }
}

TEST(UpdateDescriptionTest, OnlyWebAddressesAreOfferedAsDownloadPage) {
    const std::string head = "[General]\nVersion=1.0.18.0\nfromsite=1\ndownsite=";
    auto offered = [&](const std::string& site) {
        return EvaluateUpdateDescription(head + site + "\n", "1.0.17.5");
    };
    // The scheme is matched without regard to case, and the offered address is passed through
    // unchanged.
    EXPECT_EQ(offered("HTTPS://dl.example/a"),
              (FUpdateResult{kUpdateBySite, "HTTPS://dl.example/a"}));
    for (const char* refused :
         {"", "file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", "ftp://dl.example/a",
          "http://", "http://a b", "smb://host/share"}) {
        EXPECT_EQ(offered(refused), std::nullopt) << refused;
    }
    // A control byte after the host is refused even though the scheme and host are otherwise
    // present.
    EXPECT_FALSE(IsWebAddress("http://a\x01"));
    EXPECT_TRUE(IsWebAddress("http://a"));
}

}  // namespace
}  // namespace slabkit
