// The update description the update server sends ("/update.cab", an INI text), read
// into the decision the update check offers. A download page is only ever a web
// address, and the INI reader's answers follow its own rules.
#include <string>

#include "fuzz/fuzz_support.h"
#include "shell/core/ini_text.h"
#include "shell/core/update_description.h"
#include "shell/core/web_address.h"

using namespace slabkit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const char* current : {"1.0.17.5", "0.9", ""}) {
        const std::optional<FUpdateResult> result = EvaluateUpdateDescription(text, current);
        if (!result) continue;
        FUZZ_CHECK(result->code == kUpdateByUpdater || result->code == kUpdateBySite);
        if (result->code == kUpdateBySite) FUZZ_CHECK(IsWebAddress(result->url));
        if (result->code == kUpdateByUpdater) FUZZ_CHECK(result->url.empty());
    }

    const FIniText ini = FIniText::Parse(text);
    for (const char* key : {"Version", "permitversion", "downsite", "updatemode", "fromsite"}) {
        const std::string value = ini.ReadString("general", key, "\x01");
        // Values are trimmed of blanks and control characters at both ends.
        if (value != "\x01") FUZZ_CHECK(TrimIniText(value) == value);
        (void)ini.ReadInteger("General", key, -1);
        (void)ParseDecimalNumber(value);
    }
    FUZZ_CHECK(ini.EntryCount("server") >= 0);
    return 0;
}
