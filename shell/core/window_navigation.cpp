/*
 * Maps navigation tags to pages and catalog addresses, and keeps one pending flag for each catalog
 * tag. PageForNavTag and CatalogAddressForNavTag are plain lookups. TPendingCatalogs::Take hands
 * out an address only while its tag's flag is set and clears that flag, so each pending catalog
 * address is returned once.
 */
#include "shell/core/window_navigation.h"

namespace slabkit {

std::optional<int> PageForNavTag(int navTag) {
    switch (navTag) {
        case kNavRomFlash:
            return kPageRomFlash;
        case kNavDownloadRom:
            return kPageDownloadRom;
        case kNavDownloadSoft:
            return kPageDownloadSoft;
        case kNavDownloadGame:
            return kPageDownloadGame;
        case kNavManage:
            return kPageManage;
        case kNavTools:
            return kPageTools;
        case kNavShop:
            return kPageShop;
        default:
            return std::nullopt;
    }
}

std::optional<int> PageForDeviceState(int state) {
    // Only states 0 to 4 have pages; state 2, for example, gives kPageDeviceBase + 2.
    if (state < 0 || state > 4) return std::nullopt;
    return kPageDeviceBase + state;
}

std::string CatalogAddressForNavTag(int navTag, const TCatalogAddressValues& v) {
    switch (navTag) {
        case kNavDownloadRom:
            return FirmwareCatalogAddress(v.services, v.version, v.appId, v.partnerCode);
        case kNavDownloadSoft:
            return SoftwareCatalogAddress(v.services, v.version, v.appId, v.partnerCode);
        case kNavDownloadGame:
            return GameCatalogAddress(v.services, v.version, v.appId);
        case kNavShop:
            return PromotionPageAddress(v.services, v.version, v.appId, v.partnerCode);
        default:
            return {};
    }
}

// Returns the flag for the four catalog tags and nullptr for any other tag, which IsPending and
// Take both treat as not pending.
bool* TPendingCatalogs::Flag(int navTag) {
    switch (navTag) {
        case kNavDownloadRom:
            return &rom_;
        case kNavDownloadSoft:
            return &soft_;
        case kNavDownloadGame:
            return &game_;
        case kNavShop:
            return &promotion_;
        default:
            return nullptr;
    }
}

bool TPendingCatalogs::IsPending(int navTag) const {
    // Flag only returns an address and changes nothing, so the const_cast lets this const check
    // reuse it.
    return const_cast<TPendingCatalogs*>(this)->Flag(navTag) &&
           *const_cast<TPendingCatalogs*>(this)->Flag(navTag);
}

std::optional<std::string> TPendingCatalogs::Take(int navTag, const TCatalogAddressValues& values) {
    bool* flag = Flag(navTag);
    // The flag is cleared before the address is built, so a second Take for the same tag returns
    // nullopt until the flag is set again.
    if (!flag || !*flag) return std::nullopt;
    *flag = false;
    return CatalogAddressForNavTag(navTag, values);
}

}  // namespace slabkit
