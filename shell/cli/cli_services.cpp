// slabkit-cli services [PAGE_ID CATEGORY]: the server addresses this installation
// composes, from the services.ini files of this installation (or the defaults).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "foundation/UGlobal.h"
#include "pingrel/mac/mac_address.h"
#include "shell/cli/cli.h"
#include "shell/core/remote_services.h"

namespace slabkit::cli {

int RunServices(const Invocation& call) {
    const std::vector<std::string>& args = call.operands;
    // One operand alone is refused; with none, PAGE_ID and CATEGORY both stay 1.
    if (args.size() == 1)
        return UsageError(*call.command, "services: give both PAGE_ID and CATEGORY, or neither");
    char* end = nullptr;
    long long pageId = 1;
    int category = 1;
    if (args.size() == 2) {
        // strtoll must consume the whole operand: "12x" leaves end at 'x' and is refused, and an
        // empty operand is refused separately because strtoll would read it as 0.
        pageId = std::strtoll(args[0].c_str(), &end, 10);
        if (args[0].empty() || *end != '\0')
            return UsageError(*call.command, "services: PAGE_ID must be a number: " + args[0]);
        // The category is read as a long and narrowed to int.
        category = static_cast<int>(std::strtol(args[1].c_str(), &end, 10));
        if (args[1].empty() || *end != '\0')
            return UsageError(*call.command, "services: CATEGORY must be a number: " + args[1]);
    }
    const std::vector<std::string> files = RemoteServicesFiles();
    const FRemoteServices s = LoadRemoteServices(files);
    const std::string version = GetProgramVersion();
    const std::string appId = GetAppId();
    // Only the one known partner edition keeps its code, as in the window.
    std::string partner = ReadSetting("general", "CR", "");
    // Any other configured code, such as "102", is dropped, so those addresses are composed with
    // an empty partner.
    if (partner != "101") partner.clear();

    const std::vector<std::pair<const char*, std::string>> rows = {
        {"firmware catalog", FirmwareCatalogAddress(s, version, appId, partner)},
        {"software catalog", SoftwareCatalogAddress(s, version, appId, partner)},
        {"game catalog", GameCatalogAddress(s, version, appId)},
        {"promotion page", PromotionPageAddress(s, version, appId, partner)},
        {"feedback page", FeedbackPageAddress(s)},
        {"USB help page", UsbHelpPageAddress(s)},
        {"download counter", DownloadCounterAddress(s, pageId, category)},
        {"open report", OpenReportAddress(s, GetMacAddress(), appId, partner, version)},
        {"update description", UpdateDescriptionAddress(s)},
        {"website home page", WebsiteHomeAddress(s)},
        {"file host (100)", "http://" + HostOfLinkCode(s, "100") + "/"},
        {"partner host (101)", "http://" + HostOfLinkCode(s, "101") + "/"},
    };
    // The files searched are listed first, missing ones marked (absent), so the output shows which
    // settings were read.
    for (const std::string& path : files)
        std::printf("# %s%s\n", path.c_str(), std::filesystem::exists(path) ? "" : " (absent)");
    for (const auto& [role, address] : rows) {
        // Labels are padded to 20 columns so the addresses line up.
        std::printf("%-20s %s\n", role, address.c_str());
    }
    return 0;
}

}  // namespace slabkit::cli
