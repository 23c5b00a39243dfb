// Handed-over links: the tests a link must pass, the Base64 rules and the split of
// the decoded text.
#include "catalog/link_handoff.h"

#include <gtest/gtest.h>

namespace slabkit {
namespace {

const FRemoteServices kHosts{"tool.test", "log.test",     "update.test",
                             "file.test", "partner.test", "www.test"};

// Base64 of the text, standard alphabet with padding.
std::string B64(const std::string& text) {
    static const char* alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < text.size(); i += 3) {
        const uint32_t n = uint32_t(uint8_t(text[i])) << 16 | uint32_t(uint8_t(text[i + 1])) << 8 |
                           uint8_t(text[i + 2]);
        for (int s = 18; s >= 0; s -= 6) out += alphabet[(n >> s) & 63];
    }
    if (i + 1 == text.size()) {
        const uint32_t n = uint32_t(uint8_t(text[i])) << 16;
        out += std::string{alphabet[n >> 18], alphabet[(n >> 12) & 63], '=', '='};
    } else if (i + 2 == text.size()) {
        const uint32_t n = uint32_t(uint8_t(text[i])) << 16 | uint32_t(uint8_t(text[i + 1])) << 8;
        out +=
            std::string{alphabet[n >> 18], alphabet[(n >> 12) & 63], alphabet[(n >> 6) & 63], '='};
    }
    return out;
}

TEST(LinkHandOffTest, Base64DropsStrayCharactersAndNeedsWholeGroups) {
    EXPECT_EQ(DecodeLinkBase64("YWJj"), "abc");
    EXPECT_EQ(DecodeLinkBase64("YWI="), "ab");
    EXPECT_EQ(DecodeLinkBase64("YQ=="), "a");
    EXPECT_EQ(DecodeLinkBase64("\"YW Jj\"\r\n"), "abc");  // quotes, blanks and line ends dropped
    EXPECT_EQ(DecodeLinkBase64("YWJj/"), "");             // "/" is a digit: five of them
    EXPECT_EQ(DecodeLinkBase64("YWJjZA"), "");            // an unpadded tail
    EXPECT_EQ(DecodeLinkBase64(""), "");
    EXPECT_EQ(DecodeLinkBase64(B64("1/57/标题/files/a.zip")), "1/57/标题/files/a.zip");
}

TEST(LinkHandOffTest, LinksThatPassEveryTestGiveTheirDownload) {
    struct Case {
        std::string link;
        int category;
        int32_t pageId;
        std::string title, url;
    };
    const Case cases[] = {
        {"slabkit://100/" + B64("1/57/A title/files/a.zip"), 1, 57, "A title",
         "http://file.test/files/a.zip"},
        {"tovix://101/" + B64("2/8/游戏/g/b.apk?x=1"), 2, 8, "游戏",
         "http://partner.test/g/b.apk?x=1"},
        // A host with a dot is used as written (a port included).
        {"slabkit://dl.example.com:81/" + B64("3/-4//p/c.apk"), 3, -4, "",
         "http://dl.example.com:81/p/c.apk"},
        // Stray quotes and blanks around the Base64 part are dropped before decoding.
        {"slabkit://100/\"" + B64("2/57/t/x.apk") + " \"", 2, 57, "t", "http://file.test/x.apk"},
        // Everything from the third "/" is the path, further "/" included.
        {"abcde://100/" + B64("0/2147483647/t/a/b/c"), 0, 2147483647, "t",
         "http://file.test/a/b/c"},
    };
    for (const Case& c : cases) {
        const auto download = DecodeHandOffLink(c.link, kHosts);
        ASSERT_TRUE(download) << c.link;
        EXPECT_EQ(download->category, c.category) << c.link;
        EXPECT_EQ(download->pageId, c.pageId) << c.link;
        EXPECT_EQ(download->title, c.title) << c.link;
        EXPECT_EQ(download->url, c.url) << c.link;
    }
}

TEST(LinkHandOffTest, LinksFailingATestAreIgnored) {
    const std::string good = B64("1/57/t/files/a.zip");
    const std::string cases[] = {
        "",                                         // a start without arguments
        "slabkit://1",                              // 11 characters
        "slabkit//100/" + good,                     // no "://"
        "tovi://100/" + good,                       // a scheme of four characters
        "://100/" + good,                           // no scheme at all
        "slabkit://100",                            // no "/" after the host
        "slabkit://102/" + good,                    // an unknown host code
        "slabkit://.cn/" + good,                    // a dot only at the first position
        "slabkit:///" + good,                       // an empty host
        "slabkit://100/" + B64("1/57/no path"),     // only two "/"
        "slabkit://100/" + good + "/",              // a stray "/" spoils the length
        "slabkit://100/" + good.substr(1),          // so does a missing digit
        "slabkit://100/" + B64("1/57/\xff\xfe/a"),  // not UTF-8
        "slabkit://100/" + B64("300/57/t/a.zip"),   // a category beyond a signed byte
    };
    for (const std::string& link : cases) EXPECT_FALSE(DecodeHandOffLink(link, kHosts)) << link;
}

TEST(LinkHandOffTest, ACategoryOrPageIdThatIsNoNumberIsAConversionError) {
    struct Case {
        std::string decoded, message;
    };
    const Case cases[] = {
        {"soft/57/t/a.apk", "“soft”不是有效的整数"},
        {"2/5x/t/a.apk", "“5x”不是有效的整数"},
        {"2//t/a.apk", "“”不是有效的整数"},
        {"2/2147483648/t/a.apk", "“2147483648”不是有效的整数"},  // beyond 32 bits
    };
    for (const Case& c : cases) {
        try {
            DecodeHandOffLink("slabkit://100/" + B64(c.decoded), kHosts);
            ADD_FAILURE() << c.decoded;
        } catch (const TLinkConversionError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

}  // namespace
}  // namespace slabkit
