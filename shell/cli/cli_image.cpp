// slabkit-cli image PACKAGE: the chip, model and manufacturer of a firmware image (or
// of the image inside a ZIP/RAR package), its loader file (RKBOOT: chip, version, the
// boot ROM's 471 and 472 entries and the loader entries), its entries and what the flash
// job would write of them (and where), the parameter's mtdparts and text, the MD5 trailer and the
// update image's checksum, and whether the image passes the check the flash job makes before it
// formats the tablet (exit 1 when it does not). Names come from the file: control characters in
// them are printed escaped.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <stop_token>
#include <string>

#include "device/loader/rk_chip.h"
#include "flash/boot_file.h"
#include "flash/decompress.h"
#include "flash/flash_texts.h"
#include "flash/image_check.h"
#include "flash/image_file.h"
#include "foundation/UGlobal.h"
#include "shell/cli/cli.h"
#include "shell/cli/cli_input_file.h"
#include "shell/cli/cli_interrupt.h"

namespace slabkit::cli {

namespace {

// Maps the trailer state to the word shown after "MD5 trailer:". The final return is reached only
// for a value outside the four enumerators.
const char* TrailerText(Md5TrailerState state) {
    switch (state) {
        case Md5TrailerState::Absent:
            return "none";
        case Md5TrailerState::Matches:
            return "matches";
        case Md5TrailerState::Mismatch:
            return "DOES NOT MATCH";
        case Md5TrailerState::NotVerified:
            return "not verified";
    }
    return "";
}

// Maps the table checksum state to the word shown after "update image checksum:".
const char* TableCrcText(TableCrcState state) {
    switch (state) {
        case TableCrcState::NotVerified:
            return "not verified";
        case TableCrcState::Matches:
            return "matches";
        case TableCrcState::Mismatch:
            return "DOES NOT MATCH";
    }
    return "";
}

// Builds a space-separated hex list: {0x2000, 0x4000} gives "0x2000 0x4000", and an empty vector
// gives "". The 16-byte buffer holds a space, "0x", eight hex digits and the NUL.
std::string LbaList(const std::vector<uint32_t>& lbas) {
    std::string text;
    char item[16];
    for (uint32_t lba : lbas) {
        std::snprintf(item, sizeof item, "%s0x%X", text.empty() ? "" : " ", lba);
        text += item;
    }
    return text;
}

// What the writer does with entry `e`: "yes", "yes, LBA ...", or "no: why".
std::string WrittenText(const FImageCheck& check, const FPartitionEntry& e) {
    // A skipped plan entry takes precedence. It is matched on both the partition name and the file
    // name, so two entries with the same name but different files are told apart.
    for (const FSkippedEntry& skipped : check.plan.skipped) {
        if (skipped.name == e.name && skipped.fileName == e.fileName)
            return "no: " + skipped.reason;
    }
    // The parameter entry lists the LBAs from the plan, or just "yes" when the plan holds none.
    if (e.name == "parameter") {
        return check.plan.parameterLbas.empty() ? "yes"
                                                : "yes, LBA " + LbaList(check.plan.parameterLbas);
    }
    // Any other entry that was not skipped counts as written unless its size is zero.
    return e.size == 0 ? "no (empty)" : "yes";
}

void PrintTable(const FImageCheck& check) {
    std::printf("%-3s %-16s %-28s %-10s %-12s %-10s %s\n", "#", "name", "file", "LBA", "size",
                "position", "written");
    // Bounded both by the table's count and by the entries actually read, so a count larger than
    // the vector cannot index past its end.
    const size_t count = std::min<size_t>(check.table.count, check.table.entries.size());
    for (size_t i = 0; i < count; ++i) {
        const FPartitionEntry& e = check.table.entries[i];
        // Names and reasons go through Printable, so control characters taken from the file are
        // escaped.
        std::printf("%-3zu %-16s %-28s 0x%08" PRIX32 " %-12" PRIu32 " 0x%08" PRIX32 " %s\n", i,
                    Printable(e.name).c_str(), Printable(e.fileName).c_str(), e.lba, e.size,
                    e.position, Printable(WrittenText(check, e)).c_str());
    }
}

void PrintBootFile(const FBootFile& boot) {
    // A missing loader prints one line and nothing else.
    if (boot.error == FBootError::Missing) {
        std::printf("loader file: none\n");
        return;
    }
    // The contents are printed when parsing succeeded or failed only with DataOutside. Ok() is
    // checked separately below, so a DataOutside file shows both its contents and the DAMAGED
    // line.
    if (boot.error == FBootError::None || boot.error == FBootError::DataOutside) {
        const FBootHeader& h = boot.header;
        // The version's high byte is the major number and its low byte the minor, so 0x0201 prints
        // as "2.01".
        std::printf("loader file: RKBOOT %X.%02X, chip %s (code 0x%02" PRIX32
                    "), released %04u-%02u-%02u %02u:%02u:%02u, checksum 0x%08" PRIX32 "\n",
                    unsigned(h.version >> 8 & 0xFF), unsigned(h.version & 0xFF),
                    RkChipFamilyName(boot.Chip()), h.chip, h.year, h.month, h.day, h.hour, h.minute,
                    h.second, boot.storedCrc);
        std::printf(
            "loader entries (471 and 472 go to the boot ROM as stored; the device takes "
            "the loader entries %s):\n",
            h.LoaderEntriesPlain() ? "unscrambled" : "scrambled");
        std::printf("  %-7s %-20s %-9s %-10s %s\n", "table", "name", "size", "offset", "delay");
        // Lists the ddr, usb and loader tables in that order in one listing, with each row
        // labelled by its kind.
        for (const std::vector<FBootEntry>* table : {&boot.ddr, &boot.usb, &boot.loader}) {
            for (const FBootEntry& e : *table) {
                std::printf("  %-7s %-20s %-9" PRIu32 " 0x%08" PRIX32 " %" PRIu32 " ms\n",
                            BootEntryKindName(e.kind), Printable(e.name).c_str(), e.size, e.offset,
                            e.delayMs);
            }
        }
    }
    // Every error that reaches here, DataOutside included, gets its text and detail.
    if (!boot.Ok()) {
        std::printf("loader file: DAMAGED: %s (%s)\n", BootErrorText(boot.error),
                    Printable(boot.detail).c_str());
    }
}

void PrintLayout(const FMtdLayout& layout) {
    std::printf("mtdparts (%s):\n", Printable(layout.device).c_str());
    for (const FMtdPartition& p : layout.partitions) {
        // A partition that runs to the end has no size; the others show their offset and their
        // size in sectors.
        if (p.toEnd) {
            std::printf("  %-16s 0x%08" PRIX64 " to the end\n", Printable(p.name).c_str(),
                        p.offset);
        } else {
            std::printf("  %-16s 0x%08" PRIX64 " %" PRIu64 " sectors\n", Printable(p.name).c_str(),
                        p.offset, p.size);
        }
    }
}

}  // namespace

int RunImage(const Invocation& call) {
    // Relies on operands holding at least one element.
    std::string path = call.operands[0];
    // The file is checked before the interrupt watch starts and before any unpacking, so a
    // missing, empty or untyped file fails at once.
    if (const std::string problem = FirmwareFileProblem(path); !problem.empty())
        return Fail(problem);
    std::stop_source stop;
    // Ctrl-C or SIGTERM requests a stop on the token that unpacking and the check receive; both
    // then return early, and the signal decides the exit code.
    TInterruptWatch interrupt([&stop] { stop.request_stop(); });

    std::string type = DetectPackageType(path);
    FUnpackResult unpacked;  // its scratch folder goes when the command ends: only a look was asked
    // A package is unpacked first, and the image found inside replaces path. Its type is then
    // detected again, so an archive holding something other than an image fails at the ".img" test
    // below.
    if (type == ".zip" || type == ".rar") {
        unpacked = UnpackPackage(path, type, stop.get_token());
        if (!unpacked.ok) {
            // When the stop token caused the failure, it is reported as a stopped check rather
            // than a failed unpack.
            Fail(std::string(stop.stop_requested() ? flash_texts::kCheckStopped
                                                   : flash_texts::kUnpackFailed) +
                 " (" + Printable(unpacked.reason) + ")");
            // Gives 128 plus the signal number when a signal arrived (Ctrl-C yields 130),
            // otherwise kExitFailed.
            return interrupt.ExitCode(kExitFailed);
        }
        if (unpacked.imagePath.empty()) {
            return Fail(std::string(flash_texts::kNotAnImage) + " (" + Printable(path) +
                        (unpacked.reason.empty() ? "" : ": " + Printable(unpacked.reason)) + ")");
        }
        path = unpacked.imagePath;
        type = DetectPackageType(path);
    }
    if (type != ".img")
        return Fail(std::string(flash_texts::kNotAnImage) + " (" + Printable(path) + ")");

    const FImageCheck check = CheckImage(path, {}, stop.get_token());
    // Only CannotOpen ends the command here. Other failed statuses still print whatever was read
    // before the final verdict.
    if (check.status == ImageCheckStatus::CannotOpen)
        return Fail("cannot open " + Printable(path) + ": " + check.reason);
    std::printf("image: %s\nsize: %" PRIu64 " bytes\n", Printable(path).c_str(), check.fileSize);
    // The chip, loader and update image offset are shown only when the header magic matches.
    if (check.header.magic == kImageMagic) {
        const RkChipFamily chip = ChipFamilyOfFirmwareCode(check.header.chip);
        std::printf("chip: %s (code 0x%02" PRIX32 ")%s\n", RkChipFamilyName(chip),
                    check.header.chip,
                    IsServedChipFamily(chip) ? "" : ", not a chip this program flashes");
        std::printf("loader: %" PRIu32 " bytes at 0x%08" PRIX32 "\n", check.header.loaderLength,
                    check.header.loaderOffset);
        PrintBootFile(ReadImageBootFile(TImageFile(path), check.header));
        std::printf("update image at: 0x%08" PRIX32 "\n", check.header.tablePosition);
    }
    // The model, the manufacturer and the entry table all require the table to have been read and
    // its tag to match.
    if (check.tableRead && check.table.tag == kTableMagic) {
        std::printf("model: %s\nmanufacturer: %s\n", Printable(check.table.model).c_str(),
                    Printable(check.table.manufacturer).c_str());
    }
    if (check.tableRead && check.table.tag == kTableMagic) PrintTable(check);
    // Totals are shown only when the write plan was built without error.
    if (check.plan.error == FPlanError::None && check.tableRead) {
        std::printf("total: %" PRIu32 " bytes read from the image, %" PRIu64
                    " blocks of 16 KiB sent\n",
                    check.plan.total, check.plan.BlockCount());
    }
    if (check.parameterRead) {
        const FParameterBlock& parameter = check.parameter;
        std::printf("parameter text (%zu bytes):\n%s\n", parameter.text.size(),
                    Printable(parameter.text, true).c_str());
        std::printf("parameter checksum: stored 0x%08" PRIX32 ", computed 0x%08" PRIX32 ": %s\n",
                    parameter.storedCrc, parameter.computedCrc,
                    parameter.ChecksumMatches() ? "matches" : "DOES NOT MATCH");
    }
    if (check.parameterInfo.layout) PrintLayout(*check.parameterInfo.layout);
    // The checksum line appears when the check passed or when the checksum was actually evaluated,
    // so a failed check with an unverified checksum omits it.
    if (check.status == ImageCheckStatus::Ok || check.tableCrc != TableCrcState::NotVerified) {
        std::printf("update image checksum: %s 0x%08" PRIX32 "\n", TableCrcText(check.tableCrc),
                    check.tableCrcStored);
    }
    // In the same way, a failed check with no trailer omits the MD5 line.
    if (check.status == ImageCheckStatus::Ok || check.trailer != Md5TrailerState::Absent) {
        std::printf("MD5 trailer: %s%s%s\n", TrailerText(check.trailer),
                    check.trailerText.empty() ? "" : " ", check.trailerText.c_str());
    }
    // Only a passing check reaches "check: passed" and exit 0; otherwise the exit code is 1, or
    // the signal's code when a stop arrived.
    if (!check.Ok()) {
        Fail(std::string(check.status == ImageCheckStatus::Stopped
                             ? flash_texts::kCheckStopped
                             : flash_texts::kFlashImageDamaged) +
             " (" + Printable(check.Describe()) + ")");
        return interrupt.ExitCode(kExitFailed);
    }
    std::printf("check: passed\n");
    return 0;
}

}  // namespace slabkit::cli
