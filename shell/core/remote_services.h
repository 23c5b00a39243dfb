// The servers the program addresses, by role. Host names (optionally with ":port")
// are configuration values read from "services.ini": next to a portable program; for
// an installed one the machine's /etc/slabkit/services.ini first, then the user's
// own in the configuration folder (foundation/folders.h), whose values win. With
// SLABKIT_SIMULATOR set, the state folder's services.ini (the demo catalog's) is read
// just before the user's own:
//
//   [services]
//   ToolHost=...      catalog pages, promotion page, help pages, download counter
//   LogHost=...       open report
//   UpdateHost=...    update description
//   FileHost=...      target of handed-over links with host code "100"
//   PartnerHost=...   target of handed-over links with host code "101"
//   WebsiteHost=...   the maker's tablet website (home page, domain shown to the user)
//
// A missing file, key or empty value keeps the default. Every address is "http://",
// the host and a fixed path and query; values are inserted exactly as given, without
// escaping. Pure functions apart from LoadRemoteServices.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace slabkit {

struct FRemoteServices {
    std::string toolHost;
    std::string logHost;
    std::string updateHost;
    std::string fileHost;
    std::string partnerHost;
    std::string websiteHost;

    bool operator==(const FRemoteServices&) const = default;
};

inline constexpr char kRemoteServicesFileName[] = "services.ini";

FRemoteServices DefaultRemoteServices();
// `base` (the defaults unless given) overlaid with the values of an INI text in the
// form above.
FRemoteServices ParseRemoteServices(std::string_view iniText,
                                    FRemoteServices base = DefaultRemoteServices());
// Reads `path` (an unreadable or missing file gives the defaults).
FRemoteServices LoadRemoteServices(const std::string& path);
// Reads the files in order, each overlaying the ones before (missing files count as
// empty).
FRemoteServices LoadRemoteServices(const std::vector<std::string>& paths);
// The services.ini files of this program, in reading order: the machine's (installed
// only), the simulator state folder's (SLABKIT_SIMULATOR set), the user's.
std::vector<std::string> RemoteServicesFiles();
// Reads RemoteServicesFiles().
FRemoteServices LoadRemoteServices();

// ---- Addresses ------------------------------------------------------------------
// version: the program's version text; appId: GetAppId; partnerCode: the partner
// code of the running edition (may be empty).

std::string FirmwareCatalogAddress(const FRemoteServices& services, const std::string& version,
                                   const std::string& appId, const std::string& partnerCode);
std::string SoftwareCatalogAddress(const FRemoteServices& services, const std::string& version,
                                   const std::string& appId, const std::string& partnerCode);
std::string GameCatalogAddress(const FRemoteServices& services, const std::string& version,
                               const std::string& appId);
std::string PromotionPageAddress(const FRemoteServices& services, const std::string& version,
                                 const std::string& appId, const std::string& partnerCode);
std::string FeedbackPageAddress(const FRemoteServices& services);
std::string UsbHelpPageAddress(const FRemoteServices& services);
std::string DownloadCounterAddress(const FRemoteServices& services, int64_t pageId, int category);
std::string OpenReportAddress(const FRemoteServices& services, const std::string& macAddress,
                              const std::string& appId, const std::string& partnerCode,
                              const std::string& version);
std::string UpdateDescriptionAddress(const FRemoteServices& services);
std::string WebsiteHomeAddress(const FRemoteServices& services);
// Host of a handed-over link's host code: "100" the file host, "101" the partner
// host, anything else empty.
std::string HostOfLinkCode(const FRemoteServices& services, std::string_view hostCode);

}  // namespace slabkit
