/*
 * Pushes a package's loader file through the boot ROM and judges whether the loader came up; it
 * also screens a loader file before any push. PushLoader finds the mask ROM path and sends every
 * DDR entry, then every USB entry. It sleeps each entry's delay, then polls GetDevicePath and
 * TestUnitReady until the loader answers. Each failure leaves through Result, which traces the
 * detail. ReviveRefusal checks what PushLoader assumes: an Ok file with both tables filled.
 */
#include "flash/loader_push.h"

#include <cstdio>

#include "device/boot_rom_protocol.h"
#include "device/loader/usb_lib.h"
#include "flash/flash_texts.h"
#include "foundation/trace.h"

namespace slabkit {

namespace {

// Upper-case hex with a "0x" prefix, zero-padded to at least `digits`: Hex(0x33, 4) gives
// "0x0033". A 32-bit value needs at most ten characters plus the terminator.
std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// Every outcome other than Started returns through here, so its detail reaches the trace as well
// as the caller.
FLoaderPushResult Result(LoaderPushOutcome outcome, const std::string& detail) {
    Trace("loader push: " + detail);
    return {outcome, detail};
}

}  // namespace

FLoaderPushResult PushLoader(TUSBLib& usb, const FBootFile& boot, Sleeper& sleeper,
                             std::stop_token stop, const LoaderPushProgress& progress) {
    const std::string path = usb.GetMaskRomPath();
    if (path.empty()) return Result(LoaderPushOutcome::NoMaskRom, "no tablet in mask ROM");

    // The byte total of both tables is the base of the percentage; when every entry is empty it is
    // 0 and the percentage stays 0 rather than dividing by zero.
    uint64_t total = 0;
    for (const std::vector<FBootEntry>* table : {&boot.ddr, &boot.usb})
        for (const FBootEntry& entry : *table) total += entry.size;
    uint64_t sent = 0;
    struct Request {
        const std::vector<FBootEntry>& entries;
        uint16_t index;
    };
    for (const Request request :
         {Request{boot.ddr, kBootRomDdrIndex}, Request{boot.usb, kBootRomLoaderIndex}}) {
        for (const FBootEntry& entry : request.entries) {
            // Bytes already sent before this entry: with entries of 1000 and 3000 bytes the
            // callback sees 0, then 25.
            if (progress) progress(total == 0 ? 0 : int(sent * 100 / total), entry);
            const std::string what = "entry '" + entry.name + "' (" + Hex(request.index, 4) + ", " +
                                     std::to_string(entry.size) + " bytes)";
            Trace("loader push: sending " + what);
            const LoaderReply reply =
                usb.SendBootRomEntry(path, request.index, boot.Data(entry), entry.size, stop);
            if (reply != LoaderReply::Passed) {
                const std::string why = what + ": " + TUSBLib::LastTransferError();
                // A stop wins over the reply's kind. Otherwise only Disconnected keeps its own
                // outcome, and every other reply that did not pass becomes TransferFailed.
                if (stop.stop_requested()) return Result(LoaderPushOutcome::Stopped, why);
                return Result(reply == LoaderReply::Disconnected
                                  ? LoaderPushOutcome::Disconnected
                                  : LoaderPushOutcome::TransferFailed,
                              why);
            }
            sent += entry.size;
            // The delay follows an entry only once it was sent and counted; a stop during it ends
            // the push.
            if (entry.delayMs > 0 && !sleeper.Sleep(int(entry.delayMs), stop))
                return Result(LoaderPushOutcome::Stopped, "stopped after " + what);
        }
    }
    // The per-entry calls only report bytes sent before an entry, so a last call reports 100 with
    // the final USB entry.
    if (progress && !boot.usb.empty()) progress(100, boot.usb.back());

    // The boot ROM says nothing of its CRC check: the loader shows up on the bus, or not.
    for (int i = 0; i < kLoaderStartTries; ++i) {
        // A failed check is followed by a sleep, the last one too, so the wait lasts 20 × 500 ms,
        // 10 s.
        const std::string loader = usb.GetDevicePath();
        if (!loader.empty() && usb.TestUnitReady(loader)) {
            Trace("loader push: the loader answers at " + loader);
            return {LoaderPushOutcome::Started, std::string()};
        }
        if (!sleeper.Sleep(kLoaderStartPollMs, stop))
            return Result(LoaderPushOutcome::Stopped, "stopped while waiting for the loader");
    }
    const int seconds = kLoaderStartTries * kLoaderStartPollMs / 1000;
    // A tablet still in mask ROM means the loader never ran; otherwise the tablet left the bus or
    // came up without answering.
    if (usb.MaskRomTabletPresent()) {
        return Result(LoaderPushOutcome::NotStarted,
                      "every entry was sent, and " + std::to_string(seconds) +
                          " s later the tablet is still in mask ROM: the boot ROM did not run "
                          "the loader");
    }
    return Result(LoaderPushOutcome::Lost, "every entry was sent, and " + std::to_string(seconds) +
                                               " s later no loader answers");
}

// The first failing check decides, in this order: a missing file, any other load error, the chip,
// then the two tables.
std::optional<FReviveRefusal> ReviveRefusal(const FBootFile& boot, uint32_t imageChip) {
    namespace t = flash_texts;
    if (boot.error == FBootError::Missing)
        return FReviveRefusal{t::kReviveNoLoaderFile, boot.detail};
    if (!boot.Ok()) {
        return FReviveRefusal{t::kReviveLoaderDamaged,
                              std::string(BootErrorText(boot.error)) + ": " + boot.detail};
    }
    const RkChipFamily chip = boot.Chip();
    // Refused when the file's chip family is not served, and also when it differs from the family
    // of the package's chip code.
    if (!IsServedChipFamily(chip) || chip != ChipFamilyOfFirmwareCode(imageChip)) {
        const std::string name = chip == RkChipFamily::Unknown
                                     ? "未知芯片(" + Hex(boot.header.chip, 2) + ")"
                                     : std::string(RkChipFamilyName(chip));
        return FReviveRefusal{
            std::string(t::kReviveLoaderChipHead) + name + t::kReviveLoaderChipTail,
            "the loader file's chip code is " + Hex(boot.header.chip, 2) + ", the package's " +
                Hex(imageChip, 2)};
    }
    if (boot.ddr.empty() || boot.usb.empty()) {
        return FReviveRefusal{t::kReviveLoaderIncomplete,
                              "the loader file has " + std::to_string(boot.ddr.size()) +
                                  " 0x471 and " + std::to_string(boot.usb.size()) +
                                  " 0x472 entries; the boot ROM needs both"};
    }
    return std::nullopt;
}

}  // namespace slabkit
