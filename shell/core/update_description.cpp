/*
 * Reads the update description as INI text and decides whether to offer the updater, the download
 * page or nothing. EvaluateUpdateDescription reads the General keys and decides whether the served
 * version is newer. It then compares the program's major.minor, taken with MajorMinor and
 * ParseDecimalNumber, against permitversion; none of these helpers keep state.
 */
#include "shell/core/update_description.h"

#include <cctype>
#include <charconv>

#include "foundation/UGlobal.h"
#include "shell/core/ini_text.h"
#include "shell/core/web_address.h"

namespace slabkit {

namespace {

// The program version's major and minor part: the text before its second ".".
std::string MajorMinor(const std::string& version) {
    size_t first = version.find('.');
    size_t second = first == std::string::npos ? first : version.find('.', first + 1);
    return version.substr(0, second);
}

}  // namespace

std::optional<double> ParseDecimalNumber(std::string_view text) {
    std::string_view rest = text;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) rest.remove_prefix(1);
    bool digit = false;
    bool dot = false;
    // Only digits and at most one dot may follow the sign, so "1.2.3", "1e5" and "" are refused
    // before from_chars sees them, and "-" or "." fail the digit check.
    for (char c : rest) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digit = true;
        } else if (c == '.' && !dot) {
            dot = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digit) {
        return std::nullopt;
    }
    // from_chars accepts a leading minus but not a plus, so only the plus is removed.
    std::string_view number = text.front() == '+' ? text.substr(1) : text;
    double value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value,
                                        std::chars_format::fixed);
    if (error != std::errc() || end != number.data() + number.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<FUpdateResult> EvaluateUpdateDescription(std::string_view description,
                                                       const std::string& currentVersion) {
    FIniText ini = FIniText::Parse(description);
    const std::string version = ini.ReadString("General", "Version", "");
    const std::string permitVersion = ini.ReadString("General", "permitversion", "");
    const std::string downSite = ini.ReadString("General", "downsite", "");
    const int updateMode = ini.ReadInteger("General", "updatemode", 1);
    const int fromSite = ini.ReadInteger("General", "fromsite", 0);

    // With updatemode 0, any difference in the version text counts as newer, even a lower version.
    const bool newer =
        updateMode != 0 ? IsOlderVersion(currentVersion, version) : currentVersion != version;
    const bool applies = !version.empty() && newer;
    bool offerUpdater = false;
    bool offerSite = false;
    if (applies && ini.EntryCount("server") > 0) {
        offerUpdater = true;
        if (!permitVersion.empty()) {
            std::optional<double> current = ParseDecimalNumber(MajorMinor(currentVersion));
            std::optional<double> permitted = ParseDecimalNumber(permitVersion);
            if (current && permitted && *current != 0 && *permitted != 0 && *current < *permitted) {
                offerUpdater = false;
                offerSite = true;
            }
        }
    }
    // fromsite overrides the server entries and offers the page even when the [server] section has
    // none.
    if (applies && fromSite != 0) {
        offerUpdater = false;
        offerSite = true;
    }
    if (offerUpdater) {
        return FUpdateResult{kUpdateByUpdater, ""};
    }
    if (offerSite && IsWebAddress(downSite)) {
        return FUpdateResult{kUpdateBySite, downSite};
    }
    return std::nullopt;
}

}  // namespace slabkit
