// slabkit-mkfirmware: writes a firmware image for tests and benchmarks.
//
//   slabkit-mkfirmware [OPTIONS] OUT
//     --system-size N        size of "system" in the standard image (default 1 MiB)
//     --seed N               content seed (default 1)
//     --part NAME:LBA:SIZE   replace the standard partitions (repeatable, table order)
//     --param TEXT           parameter text
//     --md5                  end the image with the MD5 trailer (32 hex digits)
//     --chip N               the package's chip code (default 0x50, RK29xx)
//     --boot-delay MS        the delay after the loader file's 472 entry (default 3000)
//     --boot-chip N          the loader file's chip code (default: the package's)
//   broken images:
//     --magic N  --table-tag N  --table-pos N  --truncate N  --bad-crc  --bad-table-crc
//     --declared-size NAME:N  --position NAME:N
//     --no-boot (no loader file)  --boot-bad-crc (its checksum does not match)
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tools/firmware/firmware_builder.h"

namespace {

using slabkit::firmware::FImageLayout;
using slabkit::firmware::FPartLayout;

uint64_t Number(const std::string& text) { return std::strtoull(text.c_str(), nullptr, 0); }

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon - start));
        if (colon == std::string::npos) return parts;
        start = colon + 1;
    }
}

FPartLayout* FindPart(FImageLayout& layout, const std::string& name) {
    for (FPartLayout& part : layout.parts) {
        if (part.name == name) return &part;
    }
    return nullptr;
}

int Usage() {
    std::fprintf(
        stderr,
        "usage: slabkit-mkfirmware [--system-size N] [--seed N] [--part NAME:LBA:SIZE]...\n"
        "       [--param TEXT] [--magic N] [--table-tag N] [--table-pos N] [--truncate N]\n"
        "       [--bad-crc] [--bad-table-crc] [--chip N] [--md5] [--declared-size NAME:N]\n"
        "       [--position NAME:N] [--boot-delay MS] [--boot-chip N] [--no-boot]\n"
        "       [--boot-bad-crc] OUT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    uint32_t systemSize = 1 << 20;
    uint32_t seed = 1;
    std::vector<FPartLayout> parts;
    std::vector<std::string> sizeOverrides, positionOverrides;
    FImageLayout extra;
    bool hasParam = false;
    std::optional<uint32_t> bootDelay, bootChip;
    bool noBoot = false, bootBadCrc = false;
    std::string out;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool hasValue = i + 1 < args.size();
        if (a == "--bad-crc") {
            extra.badParameterChecksum = true;
        } else if (a == "--bad-table-crc") {
            extra.badTableCrc = true;
        } else if (a == "--md5") {
            extra.md5Trailer = true;
        } else if (a == "--no-boot") {
            noBoot = true;
        } else if (a == "--boot-bad-crc") {
            bootBadCrc = true;
        } else if (a.rfind("--", 0) == 0 && !hasValue) {
            return Usage();
        } else if (a == "--system-size") {
            systemSize = uint32_t(Number(args[++i]));
        } else if (a == "--seed") {
            seed = uint32_t(Number(args[++i]));
        } else if (a == "--part") {
            std::vector<std::string> f = Split(args[++i]);
            if (f.size() != 3) return Usage();
            parts.push_back({f[0], uint32_t(Number(f[1])), uint32_t(Number(f[2])), {}, {}});
        } else if (a == "--param") {
            extra.parameterText = args[++i];
            hasParam = true;
        } else if (a == "--chip") {
            extra.chip = uint32_t(Number(args[++i]));
        } else if (a == "--boot-delay") {
            bootDelay = uint32_t(Number(args[++i]));
        } else if (a == "--boot-chip") {
            bootChip = uint32_t(Number(args[++i]));
        } else if (a == "--magic") {
            extra.magic = uint32_t(Number(args[++i]));
        } else if (a == "--table-tag") {
            extra.tableTag = uint32_t(Number(args[++i]));
        } else if (a == "--table-pos") {
            extra.declaredTablePosition = uint32_t(Number(args[++i]));
        } else if (a == "--truncate") {
            extra.truncateAt = Number(args[++i]);
        } else if (a == "--declared-size") {
            sizeOverrides.push_back(args[++i]);
        } else if (a == "--position") {
            positionOverrides.push_back(args[++i]);
        } else if (a.rfind("--", 0) == 0 || !out.empty()) {
            return Usage();
        } else {
            out = a;
        }
    }
    if (out.empty()) return Usage();

    FImageLayout layout = slabkit::firmware::StandardLayout(systemSize, seed);
    if (!parts.empty()) {
        // Partitions of one's own get an mtdparts derived from them.
        layout.parts = parts;
        layout.parameterText = FImageLayout().parameterText;
    }
    if (hasParam) layout.parameterText = extra.parameterText;
    layout.magic = extra.magic;
    layout.tableTag = extra.tableTag;
    layout.declaredTablePosition = extra.declaredTablePosition;
    layout.truncateAt = extra.truncateAt;
    layout.badParameterChecksum = extra.badParameterChecksum;
    layout.badTableCrc = extra.badTableCrc;
    layout.chip = extra.chip;
    layout.md5Trailer = extra.md5Trailer;
    if (noBoot) layout.boot.reset();
    if (layout.boot) {
        if (bootDelay)
            for (auto& entry : layout.boot->usb) entry.delayMs = *bootDelay;
        layout.boot->chip = bootChip;
        layout.boot->badChecksum = bootBadCrc;
    }
    for (const std::string& o : sizeOverrides) {
        std::vector<std::string> f = Split(o);
        FPartLayout* part = f.size() == 2 ? FindPart(layout, f[0]) : nullptr;
        if (!part) return Usage();
        part->declaredSize = uint32_t(Number(f[1]));
    }
    for (const std::string& o : positionOverrides) {
        std::vector<std::string> f = Split(o);
        FPartLayout* part = f.size() == 2 ? FindPart(layout, f[0]) : nullptr;
        if (!part) return Usage();
        part->declaredPosition = uint32_t(Number(f[1]));
    }
    std::string error;
    if (!slabkit::firmware::WriteImageFile(out, layout, &error)) {
        std::fprintf(stderr, "slabkit-mkfirmware: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
