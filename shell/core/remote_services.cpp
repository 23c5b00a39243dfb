#include "shell/core/remote_services.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "foundation/UGlobal.h"
#include "foundation/folders.h"
#include "shell/core/ini_text.h"

namespace slabkit {

namespace {

// FIniText lower-cases section names, so "[Services]" matches as well.
constexpr char kSection[] = "services";

std::string Http(const std::string& host, std::string_view rest) {
    return "http://" + host + std::string(rest);
}

}  // namespace

// Aggregate initialisation follows the field order of FRemoteServices: tool, log, update, file,
// partner, website.
FRemoteServices DefaultRemoteServices() {
    // Reserved names that never resolve: nothing leaves the machine until an
    // installation names its own servers.
    return FRemoteServices{
        "tool.slabkit.invalid", "log.slabkit.invalid",     "update.slabkit.invalid",
        "file.slabkit.invalid", "partner.slabkit.invalid", "www.slabkit.invalid",
    };
}

FRemoteServices ParseRemoteServices(std::string_view iniText, FRemoteServices base) {
    FIniText ini = FIniText::Parse(iniText);
    FRemoteServices services = std::move(base);
    // An empty or missing value leaves the base host in place, so a file cannot blank a host; a
    // repeated key gives its first value.
    auto read = [&](const char* key, std::string& host) {
        std::string value = ini.ReadString(kSection, key, "");
        if (!value.empty()) {
            host = value;
        }
    };
    // Key names match without regard to case, so "toolhost=" sets toolHost too.
    read("ToolHost", services.toolHost);
    read("LogHost", services.logHost);
    read("UpdateHost", services.updateHost);
    read("FileHost", services.fileHost);
    read("PartnerHost", services.partnerHost);
    read("WebsiteHost", services.websiteHost);
    return services;
}

FRemoteServices LoadRemoteServices(const std::string& path) {
    return LoadRemoteServices(std::vector<std::string>{path});
}

FRemoteServices LoadRemoteServices(const std::vector<std::string>& paths) {
    FRemoteServices services = DefaultRemoteServices();
    for (const std::string& path : paths) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        // A missing or unreadable file leaves the text empty, and parsing empty text returns the
        // services unchanged, so the later files still apply.
        if (in) {
            text << in.rdbuf();
        }
        // Each pass overlays the result of the one before: a machine file with ToolHost=a and a
        // user file with ToolHost=b end as b.
        services = ParseRemoteServices(text.str(), std::move(services));
    }
    return services;
}

std::vector<std::string> RemoteServicesFiles() {
    const FProgramFolders folders = ProgramFolders();
    std::vector<std::string> files;
    // The folder is joined as given, with no separator added, unlike the simulator path below.
    if (!folders.systemConfig.empty())
        files.push_back(folders.systemConfig + kRemoteServicesFileName);
    // The demo catalog's file sits in the simulated tablet's state folder; the user's
    // own file, read last, still decides every key it sets.
    if (const char* simulator = std::getenv("SLABKIT_SIMULATOR"); simulator && *simulator)
        files.push_back(std::string(simulator) + "/" + kRemoteServicesFileName);
    // The user's file is always listed last, so its keys override both earlier files.
    files.push_back(folders.config + kRemoteServicesFileName);
    return files;
}

FRemoteServices LoadRemoteServices() { return LoadRemoteServices(RemoteServicesFiles()); }

std::string FirmwareCatalogAddress(const FRemoteServices& services, const std::string& version,
                                   const std::string& appId, const std::string& partnerCode) {
    return Http(services.toolHost, "/rom.php?v=" + version + "&id=" + appId + "&cr=" + partnerCode);
}

std::string SoftwareCatalogAddress(const FRemoteServices& services, const std::string& version,
                                   const std::string& appId, const std::string& partnerCode) {
    return Http(services.toolHost,
                "/soft.php?v=" + version + "&id=" + appId + "&cr=" + partnerCode);
}

std::string GameCatalogAddress(const FRemoteServices& services, const std::string& version,
                               const std::string& appId) {
    // The game catalog is the only catalog query without a cr parameter.
    return Http(services.toolHost, "/game.php?v=" + version + "&id=" + appId);
}

std::string PromotionPageAddress(const FRemoteServices& services, const std::string& version,
                                 const std::string& appId, const std::string& partnerCode) {
    return Http(services.toolHost,
                "/shanghu/index.php?v=" + version + "&id=" + appId + "&cr=" + partnerCode);
}

std::string FeedbackPageAddress(const FRemoteServices& services) {
    return Http(services.toolHost, "/feedback.shtml");
}

std::string UsbHelpPageAddress(const FRemoteServices& services) {
    return Http(services.toolHost, "/usb.shtml");
}

// Both numbers go in as decimal text: page 42 in category 3 gives "?id=42&ch=3".
std::string DownloadCounterAddress(const FRemoteServices& services, int64_t pageId, int category) {
    return Http(services.toolHost, "/count/downcount.php?id=" + std::to_string(pageId) +
                                       "&ch=" + std::to_string(category));
}

std::string OpenReportAddress(const FRemoteServices& services, const std::string& macAddress,
                              const std::string& appId, const std::string& partnerCode,
                              const std::string& version) {
    // The only address on logHost; every other page and the counter use toolHost, apart from the
    // update description and the website home.
    return Http(services.logHost, "/url?action=open&type=1&mac=" + macAddress + "&u=" + appId +
                                      "&cr=" + partnerCode + "&v=" + version);
}

std::string UpdateDescriptionAddress(const FRemoteServices& services) {
    return Http(services.updateHost, "/update.cab");
}

std::string WebsiteHomeAddress(const FRemoteServices& services) {
    return Http(services.websiteHost, "/");
}

// Only exact text matches: "0100" or " 100" give the empty string.
std::string HostOfLinkCode(const FRemoteServices& services, std::string_view hostCode) {
    if (hostCode == "100") return services.fileHost;
    if (hostCode == "101") return services.partnerHost;
    return std::string();
}

}  // namespace slabkit
