// Bringing a tablet's loader up from its boot ROM (mask ROM) with a package's loader file:
// every 0x471 entry (DRAM set-up) then every 0x472 entry (the USB loader) in file order,
// each followed by the delay the file gives it, then a wait for the loader to answer on
// the bus. The bytes go as the file stores them (device/boot_rom_protocol.h), which is
// what the public tools send. docs/loader-protocol.md has the boot ROM's part.
//
// Thread rules: PushLoader runs on the caller's thread and blocks it (the delays and the
// wait go through the Sleeper and take the stop token); its progress is raised there.
#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "flash/boot_file.h"
#include "foundation/sleeper.h"

namespace slabkit {

class TUSBLib;

// After the last entry: the loader is looked for this many times, this far apart.
inline constexpr int kLoaderStartTries = 20;
inline constexpr int kLoaderStartPollMs = 500;

enum class LoaderPushOutcome {
    Started,         // the loader answers test unit ready
    NoMaskRom,       // no tablet in mask ROM to send to
    TransferFailed,  // the boot ROM refused a transfer or did not take it
    Disconnected,    // the tablet left the bus while an entry was sent
    NotStarted,      // everything was sent, but the tablet is still in mask ROM
    Lost,            // everything was sent, and no loader answers
    Stopped,         // a stop came before the loader answered
};

struct FLoaderPushResult {
    LoaderPushOutcome outcome = LoaderPushOutcome::NoMaskRom;
    std::string detail;  // which entry, what the bus said; for the trace and the log
    bool Ok() const { return outcome == LoaderPushOutcome::Started; }
};

// Raised before each entry goes out: the share of the boot ROM entries' bytes already
// sent (0 to 100) and the entry.
using LoaderPushProgress = std::function<void(int percent, const FBootEntry& entry)>;

// `boot` must be Ok() and carry at least one 0x471 and one 0x472 entry (ReviveRefusal).
FLoaderPushResult PushLoader(TUSBLib& usb, const FBootFile& boot, Sleeper& sleeper,
                             std::stop_token stop = {}, const LoaderPushProgress& progress = {});

// Why a package's loader file cannot revive the tablet: it has none, it is damaged, it
// lacks a boot ROM entry, or it is for another chip than the package's or than the
// tablets this program serves. Nothing when it can. `text` is the user's (flash_texts.h),
// `detail` says exactly what.
struct FReviveRefusal {
    std::string text;
    std::string detail;
};
std::optional<FReviveRefusal> ReviveRefusal(const FBootFile& boot, uint32_t imageChip);

}  // namespace slabkit
