// Navigation of the main window without widgets: which page a navigation tag shows
// and which catalog address is still to be loaded (each catalog page and the
// promotion page load once per run, on their first selection).
//
// Thread rules: one instance, owned by the window, user-interface thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "shell/core/remote_services.h"

namespace slabkit {

// Navigation tags and page tags.
enum NavTag {
    kNavDeviceStatus = 0,
    kNavRomFlash = 1,
    kNavDownloadRom = 2,
    kNavManage = 3,
    kNavTools = 4,
    kNavShop = 5,
    kNavDownloadSoft = 21,
    kNavDownloadGame = 22
};
enum PageTag {
    kPageDeviceBase = 10,
    kPageRomFlash = 20,
    kPageDownloadRom = 30,
    kPageDownloadSoft = 31,
    kPageDownloadGame = 32,
    kPageManage = 40,
    kPageTools = 50,
    kPageShop = 90
};

// Page shown for a navigation tag other than 0; nullopt: no page change.
std::optional<int> PageForNavTag(int navTag);
// Page of a device state 0..4 (TDeviceState: 14 is the mask ROM page); nullopt for
// other values.
std::optional<int> PageForDeviceState(int state);

// The address a catalog page (tags 2, 21, 22) or the promotion page (5) loads, given
// the values known at start-up.
struct TCatalogAddressValues {
    FRemoteServices services;
    std::string version;      // FileVersion
    std::string appId;        // GetAppId
    std::string partnerCode;  // FCooperatorCode
};
std::string CatalogAddressForNavTag(int navTag, const TCatalogAddressValues& values);

class TPendingCatalogs {
  public:
    // The address to load for this selection, once per page and run; nullopt when
    // the tag has no catalog or its page was loaded before.
    std::optional<std::string> Take(int navTag, const TCatalogAddressValues& values);
    bool IsPending(int navTag) const;

  private:
    bool rom_ = true, soft_ = true, game_ = true, promotion_ = true;
    bool* Flag(int navTag);
};

}  // namespace slabkit
