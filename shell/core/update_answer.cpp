/*
 * Turns a Yes to an update question into one step and then carries that step out. DecideUpdateStep
 * only checks the file system and builds an FUpdateStep. CarryOutUpdateStep acts on the step and
 * reports through Closes whether the program should close, so the decision can be checked without
 * running anything.
 */
#include "shell/core/update_answer.h"

#include <filesystem>

#include "foundation/UGlobal.h"

namespace slabkit {

FUpdateStep DecideUpdateStep(const FUpdateResult& result, const FRemoteServices& services,
                             const std::string& programFolder) {
    if (result.code == kUpdateByUpdater) {
        const std::string updater = programFolder + kUpdaterFileName;
        // The error_code overload keeps a file-system failure from throwing; the failure counts as
        // no updater, so the website home page is chosen instead.
        std::error_code error;
        if (std::filesystem::is_regular_file(updater, error)) {
            return {FUpdateAction::kRunUpdaterAndClose, updater};
        }
        return {FUpdateAction::kOpenWebsite, WebsiteHomeAddress(services)};
    }
    if (result.code == kUpdateBySite) {
        return {FUpdateAction::kOpenDownloadPageAndClose, result.url};
    }
    return {};
}

bool CarryOutUpdateStep(const FUpdateStep& step) {
    switch (step.action) {
        case FUpdateAction::kRunUpdaterAndClose:
            RunElevated(step.target, {});
            break;
        case FUpdateAction::kOpenWebsite:
        case FUpdateAction::kOpenDownloadPageAndClose:
            OpenUrl(step.target);  // refuses anything but http:/https:
            break;
        case FUpdateAction::kNothing:
            break;
    }
    return step.Closes();
}

}  // namespace slabkit
