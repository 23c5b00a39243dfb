// slabkit-cli image PACKAGE: the partition table of a firmware image (or of the image
// inside a ZIP/RAR package), what the flash job would write, the parameter text, the
// MD5 trailer, and whether the image passes the check the flash job makes before it
// formats the tablet (exit 1 when it does not). Names come from the file: control
// characters in them are printed escaped.
#include <cinttypes>
#include <cstdio>
#include <stop_token>
#include <string>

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

void PrintTable(const FImageCheck& check) {
    std::printf("%-3s %-16s %-10s %-12s %-10s %s\n", "#", "name", "LBA", "size", "position",
                "written");
    for (size_t i = 0; i < check.table.entries.size(); ++i) {
        const FPartitionEntry& e = check.table.entries[i];
        if (e.name.empty() && e.size == 0 && e.lba == 0 && e.position == 0) continue;
        const char* written = !IsWrittenPartition(e.name) ? "no"
                              : e.name == "parameter"     ? "yes, LBA 0 32 64 96 128"
                              : e.size == 0               ? "no (empty)"
                                                          : "yes";
        std::printf("%-3zu %-16s 0x%08" PRIX32 " %-12" PRIu32 " 0x%08" PRIX32 " %s\n", i,
                    Printable(e.name).c_str(), e.lba, e.size, e.position, written);
    }
}

}  // namespace

int RunImage(const Invocation& call) {
    std::string path = call.operands[0];
    if (const std::string problem = FirmwareFileProblem(path); !problem.empty())
        return Fail(problem);
    std::stop_source stop;
    TInterruptWatch interrupt([&stop] { stop.request_stop(); });

    std::string type = DetectPackageType(path);
    FUnpackResult unpacked;  // its scratch folder goes when the command ends: only a look was asked
    if (type == ".zip" || type == ".rar") {
        unpacked = UnpackPackage(path, type, stop.get_token());
        if (!unpacked.ok) {
            Fail(std::string(stop.stop_requested() ? flash_texts::kCheckStopped
                                                   : flash_texts::kUnpackFailed) +
                 " (" + Printable(unpacked.reason) + ")");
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
    if (check.status == ImageCheckStatus::CannotOpen)
        return Fail("cannot open " + Printable(path) + ": " + check.reason);
    std::printf("image: %s\nsize: %" PRIu64 " bytes\npartition table at: 0x%08" PRIX32 "\n",
                Printable(path).c_str(), check.fileSize, check.header.tablePosition);
    if (check.tableRead) PrintTable(check);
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
    if (check.status == ImageCheckStatus::Ok || check.trailer != Md5TrailerState::Absent) {
        std::printf("MD5 trailer: %s%s%s\n", TrailerText(check.trailer),
                    check.trailerText.empty() ? "" : " ", check.trailerText.c_str());
    }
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
