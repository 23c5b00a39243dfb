// The HTTP client's pure rules: Location resolution, cookie capture and sending,
// header fields.
#include <gtest/gtest.h>

#include <cerrno>

#include "download/http/download_failure.h"
#include "download/http/http_cookies.h"
#include "download/http/http_headers.h"
#include "download/http/http_url.h"
#include "download/http/resource_validators.h"

namespace slabkit {
namespace {

// The cases pin this client's own rule: a bare name goes to the request's folder, while a
// reference with a slash inside and no leading "./" or "../" starts from the host's root.
TEST(ResolveLocation, FollowsTheClientsRules) {
    // None of the expected URLs keep this base's "?x=1", so a resolved reference never carries the
    // base query over.
    const std::string base = "http://h.example/a/b/page.php?x=1";
    struct Case {
        const char* location;
        const char* expected;
    } cases[] = {
        {"file.zip", "http://h.example/a/b/file.zip"},      // folder of the request
        {"dir/file.zip", "http://h.example/dir/file.zip"},  // from the host's root
        {"../up.zip", "http://h.example/a/up.zip"},         // climbs
        {"./here.zip", "http://h.example/a/b/here.zip"},
        {"/root.zip", "http://h.example/root.zip"},
        {"http://other.example/x", "http://other.example/x"},  // absolute, unchanged
        {"https://s.example/y?q=1", "https://s.example/y?q=1"},
        {"HTTPS://s.example/z", "HTTPS://s.example/z"},  // scheme in any case
        // Relative references that merely contain "http" are still relative.
        {"/ok/http-r5.bin", "http://h.example/ok/http-r5.bin"},
        {"get/http-file.zip", "http://h.example/get/http-file.zip"},
        {"http-file.zip", "http://h.example/a/b/http-file.zip"},
    };
    for (const Case& c : cases) {
        // Streaming the location names the failing case in the report.
        EXPECT_EQ(ResolveLocation(base, c.location), c.expected) << c.location;
    }
}

TEST(SplitHttpUrl, AcceptsOnlyHttpAndHttps) {
    // No port is written, so the test expects 443 to follow from the https scheme; the capitalised
    // host does not affect validity.
    THttpUrlParts parts = SplitHttpUrl("https://Host.example/p/q?z=1");
    EXPECT_TRUE(parts.valid);
    EXPECT_TRUE(parts.secure);
    EXPECT_EQ(parts.port, 443);
    // The object keeps both the path and the query, ready for the request line.
    EXPECT_EQ(parts.object, "/p/q?z=1");
    // An explicit port wins over the scheme's default.
    EXPECT_EQ(SplitHttpUrl("http://h:8080/").port, 8080);
    // Every scheme other than http and https, file included, leaves valid false.
    EXPECT_FALSE(SplitHttpUrl("ftp://h/file").valid);
    EXPECT_FALSE(SplitHttpUrl("file:///etc/passwd").valid);
}

TEST(Cookies, ParseTakesNameValueAndDomain) {
    struct Case {
        const char* setCookie;
        const char* name;
        const char* value;
        const char* domain;
    } cases[] = {
        {"sid=abc; path=/; Domain=.example.com", "sid", "abc", ".example.com"},
        {"sid = abc ;  domain=host.com", "sid", "abc", "host.com"},
        {"token", "", "token", "req.host"},                    // no "=": empty name
        {"a=1; domain=/", "a", "1", "req.host"},               // "/" means the request host
        {"q=\"x;y\"; DOMAIN=d.org", "q", "\"x;y\"", "d.org"},  // quotes keep ";"
    };
    for (const Case& c : cases) {
        TCookieRec cookie;
        std::string first;
        // ASSERT stops this test at a failed parse, so the field checks below never read a cookie
        // left half filled; "req.host" is the domain used when the header gives none or gives "/".
        ASSERT_TRUE(ParseSetCookie(c.setCookie, "req.host", cookie, first)) << c.setCookie;
        EXPECT_EQ(cookie.CookieName, c.name) << c.setCookie;
        EXPECT_EQ(cookie.CookieValue, c.value) << c.setCookie;
        EXPECT_EQ(cookie.CookieDomain, c.domain) << c.setCookie;
    }
    TCookieRec cookie;
    std::string first;
    // The segment before the first ";" is empty, so there is neither a name nor a value and the
    // parse reports failure.
    EXPECT_FALSE(ParseSetCookie("; domain=x", "req.host", cookie, first));
}

TEST(Cookies, SameNameAndDomainReplacesOtherDomainAdds) {
    TCookieJar jar;
    StoreCookie(jar, {"a", "1", "x.com"});
    StoreCookie(jar, {"a", "2", "x.com"});
    StoreCookie(jar, {"a", "3", "y.com"});
    StoreCookie(jar, {"A", "4", "x.com"});  // names are case-sensitive
    ASSERT_EQ(jar.size(), 3u);
    // The replaced cookie keeps its first position in the jar rather than moving to the end.
    EXPECT_EQ(jar[0].CookieValue, "2");
}

TEST(Cookies, LineMatchesDomainsBySubstring) {
    TCookieJar jar = {{"dot", "1", ".example.com"},
                      {"plain", "2", "host.com"},
                      {"any", "3", ""},
                      {"other", "4", "elsewhere.org"}};
    // The expectations show a leading dot still matches the bare host, case is ignored, and
    // "host.com" also matches "cdnhost.com", because no label boundary is needed; an empty domain
    // matches every host and entries join with "; " in jar order.
    EXPECT_EQ(BuildCookieLine(jar, "example.com"), "Cookie: dot=1; any=3");
    EXPECT_EQ(BuildCookieLine(jar, "dl.Example.com"), "Cookie: dot=1; any=3");
    EXPECT_EQ(BuildCookieLine(jar, "cdnhost.com"), "Cookie: plain=2; any=3");
    // With no match at all the result is empty, not a bare "Cookie: " line.
    EXPECT_EQ(BuildCookieLine({{"x", "1", "a.org"}}, "b.org"), "");
}

TEST(Headers, FieldsAndContentRange) {
    std::string block =
        "HTTP/1.1 206 Partial Content\r\ncontent-length: 900\r\n"
        "Content-Range: bytes 100-999/1000\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\n\r\n";
    // The status comes back as its text, not as a number.
    EXPECT_EQ(StatusCodeOf(block), "206");
    EXPECT_EQ(ReasonPhraseOf(block), "Partial Content");
    // A status line with no reason phrase gives an empty string rather than failing.
    EXPECT_EQ(ReasonPhraseOf("HTTP/2 404\r\n\r\n"), "");
    // The block spells the field "content-length", so lookup ignores the case of the name.
    EXPECT_EQ(HeaderValue(block, "Content-Length"), "900");
    // Each repeated field is returned, in the order it appears.
    EXPECT_EQ(HeaderValues(block, "Set-Cookie"), (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_EQ(ContentRangeTotal("bytes 100-999/1000"), 1000u);
    // An unknown total "*" reads as 0.
    EXPECT_EQ(ContentRangeTotal("bytes 0-9/*"), 0u);
    // 6442450944 is 1.5 times 2^32, so a 32-bit result would wrap.
    EXPECT_EQ(ContentRangeTotal("bytes 0-9/6442450944"), 6442450944u);  // beyond 32 bits
    // Starting from 1 lets the test see the parse overwrite it with 0.
    uint64_t first = 1;
    EXPECT_TRUE(ContentRangeStart("bytes 0-9/10", first));
    EXPECT_EQ(first, 0u);
    EXPECT_FALSE(ContentRangeStart("bytes */10", first));
    // Trailing non-digits make the whole number 0 rather than 12.
    EXPECT_EQ(ParseHeaderNumber("12x"), 0u);
    EXPECT_EQ(ParseHeaderNumber("4294967296"), 4294967296u);
}

// From a fuzzer's find: a CR or NUL inside a value (libcurl passes a bare CR through)
// went on into If-Range and Cookie lines of later requests.
TEST(Headers, ACrOrNulInsideAValueReadsAsABlank) {
    using namespace std::string_literals;
    // The "s" suffix builds a std::string that keeps its embedded NUL bytes; a plain literal would
    // stop at the first one.
    const std::string block =
        "HTTP/1.1 206 Partial Content\r\nETag: \"abc123\"\r499/1500\r\n"
        "Set-Cookie: \x01\0\0\0C=0\r\nSet-Cookie: a=b\rX-Injected: 1\r\n\r\n"s;
    // The lone CR turns into a blank, so the text after it stays part of the ETag value instead of
    // starting a new header line.
    EXPECT_EQ(HeaderValue(block, "ETag"), "\"abc123\" 499/1500");
    // IfRange hands the blanked value on as it is, so no CR reaches the later request.
    EXPECT_EQ((TResourceValidators{HeaderValue(block, "ETag"), ""}.IfRange()),
              "\"abc123\" 499/1500");
    // Each NUL becomes one blank while the other byte stays, and "X-Injected: 1" remains inside
    // the second cookie value, never a field of its own.
    EXPECT_EQ(HeaderValues(block, "Set-Cookie"),
              (std::vector<std::string>{std::string("\x01   C=0"), "a=b X-Injected: 1"}));
}

TEST(ResourceValidators, IfRangeCarriesOnlyStrongTagsOrDates) {
    struct Case {
        TResourceValidators validators;
        const char* ifRange;
    } cases[] = {
        {{"\"v1\"", "Mon, 01 Jan 2024 00:00:00 GMT"}, "\"v1\""},
        {{"W/\"v1\"", "Mon, 01 Jan 2024 00:00:00 GMT"}, "Mon, 01 Jan 2024 00:00:00 GMT"},
        {{"W/\"v1\"", ""}, ""},  // a weak tag alone cannot guard a range
        {{"", ""}, ""},
    };
    // A strong tag is preferred; with only a weak tag the date is sent, and a weak tag with no
    // date sends nothing.
    for (const Case& c : cases) EXPECT_EQ(c.validators.IfRange(), c.ifRange) << c.validators.ETag;
}

TEST(ResourceValidators, AnyDifferingValidatorIsAnotherVersion) {
    // The stored side carries a weak tag, compared as plain text against each answer.
    const TResourceValidators stored{"W/\"v1\"", "Mon, 01 Jan 2024"};
    struct Case {
        TResourceValidators answer;
        bool contradicts;
    } cases[] = {
        {{"W/\"v1\"", "Mon, 01 Jan 2024"}, false},
        {{"W/\"v2\"", "Mon, 01 Jan 2024"}, true},  // weak tags compared as text
        {{"\"v1\"", ""}, true},                    // strong vs weak is another text
        {{"", "Tue, 02 Jan 2024"}, true},
        {{"", ""}, false},  // an answer without validators
    };
    // Only a field present in both and differing counts, so an answer without validators never
    // contradicts.
    for (const Case& c : cases) {
        EXPECT_EQ(stored.Contradicts(c.answer), c.contradicts)
            << c.answer.ETag << c.answer.LastModified;
    }
    // Validators with nothing stored contradict no answer.
    EXPECT_FALSE(TResourceValidators{}.Contradicts({"\"x\"", "d"}));
    // MergedWith keeps the tag it has and takes the date it lacked from the other side.
    EXPECT_EQ((TResourceValidators{"\"a\"", ""}.MergedWith({"", "d"})),
              (TResourceValidators{"\"a\"", "d"}));
}

TEST(DownloadFailureTexts, StatusAndLocalErrors) {
    EXPECT_EQ(HttpStatusText(404, "Not Found"), "HTTP 404 Not Found");
    EXPECT_EQ(HttpStatusText(503, ""), "HTTP 503");
    // The ESC, CR and LF bytes are dropped while the printable "[2J" stays.
    EXPECT_EQ(HttpStatusText(500, "Bad\x1b[2J\r\nNews"), "HTTP 500 Bad[2JNews");  // no escapes
    // The literal is split after "\xc2\x9b" so the hex escape ends there; otherwise the digits
    // "31" would be swallowed into it.
    EXPECT_EQ(PrintableText("a\xc2\x9b"
                            "31mb\x7f 固件"),
              "a31mb 固件");  // nor UTF-8 C1 controls
    // ENOSPC has its own fixed message.
    EXPECT_EQ(LocalWriteErrorText(ENOSPC), "磁盘空间不足");
    // EROFS gets the plain system message shown instead.
    EXPECT_EQ(LocalWriteErrorText(EROFS), "Read-only file system");
}

}  // namespace
}  // namespace slabkit
