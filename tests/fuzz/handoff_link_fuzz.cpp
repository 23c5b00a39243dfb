// A link handed over on the command line or by a second start: scheme, host and the
// Base64 of "category/pageID/title/path". Whatever the text, the decoder either refuses
// it, throws its conversion error, or gives a download on the host the link named.
#include <string>

#include "catalog/link_handoff.h"
#include "fuzz/fuzz_support.h"

using namespace slabkit;

namespace {
const FRemoteServices kHosts{"tool.test", "log.test",     "update.test",
                             "file.test", "partner.test", "www.test"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string decoded = DecodeLinkBase64(text);
    // Four digits give three bytes: the decoded text is never longer than that.
    FUZZ_CHECK(decoded.size() <= text.size() / 4 * 3);
    try {
        const std::optional<TLinkDownload> download = DecodeHandOffLink(text, kHosts);
        if (!download) return 0;
        FUZZ_CHECK(download->url.rfind("http://", 0) == 0);
        FUZZ_CHECK(download->url.size() > 7);
    } catch (const TLinkConversionError&) {
    }
    return 0;
}
