// What the program does when the user answers Yes to an update question. The
// question box itself belongs to the window; this is the part a test can reach.
//
//   code 0: when the updater program lies next to the program, start it elevated
//           and close; otherwise open the maker's website home page and keep running.
//   code 1: open the offered download page and close.
//
// Call on the UI thread after a Yes; a No does nothing.
#pragma once

#include <string>

#include "shell/core/remote_services.h"
#include "shell/core/update_description.h"

namespace slabkit {

// The updater program's file name next to the program.
inline constexpr char kUpdaterFileName[] = "Updater";

enum class FUpdateAction {
    kNothing,                   // a code the questions do not know
    kRunUpdaterAndClose,        // `target` is the updater's path
    kOpenWebsite,               // `target` is the website home page; keep running
    kOpenDownloadPageAndClose,  // `target` is the download page
};

struct FUpdateStep {
    FUpdateAction action = FUpdateAction::kNothing;
    std::string target;

    bool Closes() const {
        return action == FUpdateAction::kRunUpdaterAndClose ||
               action == FUpdateAction::kOpenDownloadPageAndClose;
    }
    bool operator==(const FUpdateStep&) const = default;
};

// Decides the step for a Yes to `result`; programFolder ends with "/".
FUpdateStep DecideUpdateStep(const FUpdateResult& result, const FRemoteServices& services,
                             const std::string& programFolder);

// Carries the step out (RunElevated / OpenUrl). Returns whether the program should
// now close.
bool CarryOutUpdateStep(const FUpdateStep& step);

}  // namespace slabkit
