// The parameter text a firmware image carries for the loader: "KEY: value" lines, of
// which CMDLINE holds the kernel command line and, in it, `mtdparts`, the partition
// layout the tablet boots from:
//
//   mtdparts=rk29xxnand:0x00002000@0x00002000(misc),0x00004000@0x00004000(kernel),...,-@0x0041A000(user)
//
// Sizes and offsets are hexadecimal numbers of 512-byte sectors; "-" as a size is the
// rest of the storage; a partition without "@offset" follows the one before.
//
// Pure code; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace slabkit {

struct FMtdPartition {
    std::string name;
    uint64_t offset = 0;  // first sector
    uint64_t size = 0;    // sectors; unused when toEnd
    bool toEnd = false;   // "-": up to the end of the storage
};

struct FMtdLayout {
    std::string device;  // the mtd id before the colon ("rk29xxnand")
    std::vector<FMtdPartition> partitions;

    // The partition named `name` (compared ignoring ASCII case); null when none.
    const FMtdPartition* Find(const std::string& name) const;
    // The lowest first sector of any partition; 0 when there is none.
    uint64_t FirstOffset() const;
};

// The layout of `mtdparts=...` (the value only, without "mtdparts="); nothing, with
// `error` set, when it cannot be read whole.
std::optional<FMtdLayout> ParseMtdParts(const std::string& value, std::string* error = nullptr);

struct FParameterInfo {
    std::string firmwareVersion;  // FIRMWARE_VER
    std::string model;            // MACHINE_MODEL
    std::string manufacturer;     // MANUFACTURER
    std::optional<FMtdLayout> layout;
    std::string layoutError;  // why `layout` is missing ("no mtdparts in the parameter")
};

// Reads the keys above and the mtdparts of the CMDLINE line.
FParameterInfo ParseParameterText(const std::string& text);

}  // namespace slabkit
