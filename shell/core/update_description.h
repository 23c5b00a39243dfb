// The update description served by the update server at "/update.cab" (an INI text,
// not a cabinet) and the decision it leads to. Pure functions, no I/O.
//
//   [General]
//   Version=1.0.18.0        newest version
//   permitversion=1.0       oldest major.minor that may still use the updater
//   downsite=http://...     download page offered when the updater may not be used
//   updatemode=1            0: any different version text counts as newer
//   fromsite=0              non-zero: always send the user to the download page
//   [server]
//   s1=...                  only counted: the updater needs at least one entry
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace slabkit {

// What the check offers the user.
enum : int {
    kUpdateByUpdater = 0,  // run the updater program; url empty
    kUpdateBySite = 1,     // open the download page `url`
};

struct FUpdateResult {
    int code = kUpdateByUpdater;
    std::string url;

    bool operator==(const FUpdateResult&) const = default;
};

// Decides from the description text and the program's own version. nullopt means
// no question for the user (up to date, unusable description, no way offered). A
// download page that is not an http:/https: address is never offered.
std::optional<FUpdateResult> EvaluateUpdateDescription(std::string_view description,
                                                       const std::string& currentVersion);

// A decimal number with "." as separator ("1.1", "2", "-0.5"); nullopt otherwise.
std::optional<double> ParseDecimalNumber(std::string_view text);

}  // namespace slabkit
