// The page bridge's members: what reaches the window's handlers, and what a page's
// call is refused for before any handler runs.
#include "catalog/tovix_external.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace slabkit {
namespace {

using V = TBridgeValue;

// Keeps every handler call so tests can check what reached the window. The lambdas in External
// capture this, so the Recorder must outlive the returned TTovixExternal.
struct Recorder {
    struct AddRom {
        std::string title, description;
        int64_t id;
        std::string url;
        int category;
    };
    std::vector<AddRom> added;
    std::vector<std::string> opened;
    std::string deviceName, softConfig;

    TTovixExternal External() {
        TTovixExternal external;
        external.OnAddROM = [this](const std::string& title, const std::string& description,
                                   int64_t id, const std::string& url, int8_t category) {
            added.push_back({title, description, id, url, category});
        };
        external.OnOpenUrl = [this](const std::string& url) { opened.push_back(url); };
        external.OnGetDeviceName = [this](std::string& text) { text = deviceName; };
        external.OnGetSoftConfig = [this](std::string& text) { text = softConfig; };
        return external;
    }
};

// On the wire the order is ID, title, description, URL and an optional category. The handler
// receives them as title, description, ID, URL, category.
TEST(TovixExternalTest, AddRomForwardsFourOrFiveArgumentsWithCategoryZeroWhenLeftOut) {
    Recorder r;
    const TTovixExternal external = r.External();
    const std::vector<V> four = {V::Number(57), V::String("标题"), V::String("说明"),
                                 V::String("http://h/x.apk")};
    // Invoke returns an empty text on success; any other text is the error.
    EXPECT_EQ(external.Invoke("AddROM", four), "");
    std::vector<V> five = four;
    five.push_back(V::Number(2));
    EXPECT_EQ(external.Invoke("AddROM", five), "");
    // An undefined category (null on the wire) is the default as well; integers may
    // come as decimal texts, and texts may be null.
    EXPECT_EQ(external.Invoke("AddROM", {V::String("-3"), V::Null(), V::String("d"), V::String("u"),
                                         V::Null()}),
              "");
    // All three calls reach the handler. The third shows a decimal text "-3" read as the ID, a
    // null title read as "", and a null category read as 0.
    ASSERT_EQ(r.added.size(), 3u);
    EXPECT_EQ(r.added[0].title, "标题");
    EXPECT_EQ(r.added[0].description, "说明");
    EXPECT_EQ(r.added[0].id, 57);
    EXPECT_EQ(r.added[0].url, "http://h/x.apk");
    EXPECT_EQ(r.added[0].category, 0);
    EXPECT_EQ(r.added[1].category, 2);
    EXPECT_EQ(r.added[2].id, -3);
    EXPECT_EQ(r.added[2].title, "");
    EXPECT_EQ(r.added[2].category, 0);
}

// Together, these cases show the checks Invoke makes before calling a handler. AddROM takes four
// or five arguments, and its ID must be an integer held exactly, as a number or a decimal text.
// Its title, description and URL must be texts or null, and its category must fit a signed byte.
// Member names match case-sensitively, and DeviceName is not callable.
TEST(TovixExternalTest, CallsWithBadArgumentsOrUnknownMembersReachNoHandler) {
    const V id = V::Number(57), t = V::String("t");
    struct Case {
        const char* what;
        std::string member;
        std::vector<V> args;
    };
    const Case cases[] = {
        {"three arguments", "AddROM", {id, t, t}},
        {"six arguments", "AddROM", {id, t, t, t, V::Number(1), V::Number(1)}},
        {"fractional ID", "AddROM", {V::Number(5.5), t, t, t}},
        {"ID beyond exact numbers", "AddROM", {V::Number(1e300), t, t, t}},
        {"ID text not a number", "AddROM", {V::String("57a"), t, t, t}},
        {"ID an object", "AddROM", {V::Other(), t, t, t}},
        {"ID a boolean", "AddROM", {V::Bool(true), t, t, t}},
        {"title a number", "AddROM", {id, V::Number(1), t, t}},
        {"URL an object", "AddROM", {id, t, t, V::Other()}},
        {"category above a signed byte", "AddROM", {id, t, t, t, V::Number(128)}},
        {"category below a signed byte", "AddROM", {id, t, t, t, V::Number(-129)}},
        {"category text", "AddROM", {id, t, t, t, V::String("soft")}},
        {"openUrl without its argument", "openUrl", {}},
        {"openUrl with a number", "openUrl", {V::Number(3)}},
        {"DeviceName is no method", "DeviceName", {}},
        {"unknown member", "addrom", {id, t, t, t}},
    };
    for (const Case& c : cases) {
        Recorder r;
        // A fresh Recorder for each case keeps a stray call in one case from hiding another.
        EXPECT_NE(r.External().Invoke(c.member, c.args), "") << c.what;
        EXPECT_TRUE(r.added.empty() && r.opened.empty()) << c.what;
    }
    // The edges of the category range are categories.
    Recorder r;
    // Both ends of the signed byte range, -128 as a number and 127 as a text, are accepted.
    EXPECT_EQ(r.External().Invoke("AddROM", {id, t, t, t, V::Number(-128)}), "");
    EXPECT_EQ(r.External().Invoke("AddROM", {id, t, t, t, V::String("127")}), "");
    EXPECT_EQ(r.added.size(), 2u);
}

// openUrl does not check the address, so even an empty text reaches the handler.
TEST(TovixExternalTest, OpenUrlCallsTheHandlerEvenWithAnEmptyAddress) {
    Recorder r;
    EXPECT_EQ(r.External().Invoke("openUrl", {V::String("")}), "");
    EXPECT_EQ(r.External().Invoke("openUrl", {V::String("http://www.example.com/")}), "");
    EXPECT_EQ(r.opened, (std::vector<std::string>{"", "http://www.example.com/"}));
}

// The exception's what() text becomes the call's return value, so the page sees "disk full" as the
// error.
TEST(TovixExternalTest, AHandlersExceptionBecomesTheCallsError) {
    TTovixExternal external;
    external.OnAddROM = [](const std::string&, const std::string&, int64_t, const std::string&,
                           int8_t) { throw std::runtime_error("disk full"); };
    EXPECT_EQ(external.Invoke("AddROM", {V::Number(1), V::String("t"), V::String("d"),
                                         V::String("http://h/a")}),
              "disk full");
    // Without handlers every member is a quiet success.
    EXPECT_EQ(TTovixExternal{}.Invoke("openUrl", {V::String("x")}), "");
}

// A blank handler text, empty or only whitespace, makes DeviceName return its fixed placeholder
// and SoftConfig return "". Any other text is returned as given, surrounding spaces included.
TEST(TovixExternalTest, DeviceNameAndSoftConfigReadThroughTheirHandlers) {
    Recorder r;
    const TTovixExternal external = r.External();
    struct Case {
        std::string handlerText, deviceName, softConfig;
    };
    const Case cases[] = {
        {"", "未连接设备", ""},
        {" \t\r\n", "未连接设备", ""},
        {" 晴川 T9 ", " 晴川 T9 ", " 晴川 T9 "},  // untrimmed when not blank
    };
    for (const Case& c : cases) {
        // Both handlers read the Recorder's fields at each call, so changing them here changes the
        // next read.
        r.deviceName = r.softConfig = c.handlerText;
        EXPECT_EQ(external.DeviceName(), c.deviceName);
        EXPECT_EQ(external.SoftConfig(), c.softConfig);
    }
    // Writing DeviceName changes nothing a later read returns.
    r.deviceName = "T9";
    // Reads always come from the handler, so a written value is never seen afterwards.
    external.SetDeviceName("other");
    EXPECT_EQ(external.DeviceName(), "T9");
    // Without a handler, the same fallbacks apply as for a blank text.
    EXPECT_EQ(TTovixExternal{}.DeviceName(), "未连接设备");
    EXPECT_EQ(TTovixExternal{}.SoftConfig(), "");
}

}  // namespace
}  // namespace slabkit
