// The statistics library's two exports and its load/unload hooks. Everything else in
// the library is hidden (compiled with hidden visibility and linked with
// pingrel_exports.map).
#include <array>
#include <mutex>
#include <string>

#include "foundation/version.h"
#include "pingrel/mac/mac_address.h"
#include "pingrel/pingrel_sender.h"

namespace {

// The sender exists from load to unload. The pointer is guarded so that a SendData on
// another thread never meets a half-destroyed sender.
std::mutex gSenderLock;
slabkit::TPingrel* gSender = nullptr;

// GetMac's result lives here until the next call or until unload.
std::string gMacText;

// The library's version text, kept in a section of its own so tools can read it
// without loading the library (readelf -p .pingrel_version).
[[gnu::used, gnu::section(".pingrel_version")]] constexpr auto kVersionBlock =
    std::to_array(slabkit::kPingrelVersion);

[[gnu::constructor]] void PingrelLoad() {
    std::lock_guard<std::mutex> guard(gSenderLock);
    try {
        gSender = new slabkit::TPingrel();
    } catch (...) {
        gSender = nullptr;  // without a sender every SendData does nothing
    }
}

[[gnu::destructor]] void PingrelUnload() {
    slabkit::TPingrel* sender = nullptr;
    {
        std::lock_guard<std::mutex> guard(gSenderLock);
        sender = gSender;
        gSender = nullptr;
    }
    delete sender;  // stops the running sends
}

}  // namespace

extern "C" {

[[gnu::visibility("default")]] void SendData(const char* address) {
    if (address == nullptr) {
        return;
    }
    try {
        std::string copy(address);  // the caller may free its buffer once we return
        std::lock_guard<std::mutex> guard(gSenderLock);
        if (gSender != nullptr) {
            gSender->Send(std::move(copy));
        }
    } catch (...) {
        // Nothing crosses the C boundary.
    }
}

[[gnu::visibility("default")]] const char* GetMac() {
    try {
        std::optional<std::string> text = slabkit::LookupMacAddress();
        if (!text) {
            return nullptr;
        }
        gMacText = std::move(*text);
        return gMacText.c_str();
    } catch (...) {
        return nullptr;
    }
}

}  // extern "C"
