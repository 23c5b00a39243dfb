/*
 * Parses an RKFW image header and its partition table from raw little-endian bytes, turns the
 * table into a write plan, and checks that plan. PlanImage runs first: it keeps only the six
 * written partition names, bounds each entry to 32-bit positions and totals, and lists every other
 * entry as skipped. CheckPlan then takes the parameter block's real length and the parameter's
 * mtdparts layout. It fixes the parameter step, places the parameter copies, and refuses
 * duplicate, out-of-file, misplaced, oversized or overlapping partitions. ParseParameterBlock and
 * MakeParameterData read and build the magic, length, text and CRC32 block.
 */
#include "flash/firmware_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "flash/crc32.h"
#include "foundation/ascii_text.h"
#include "foundation/byte_order.h"

namespace slabkit {

namespace {

// Positions, sectors and totals must stay below this value to fit the image's 32-bit fields.
constexpr uint64_t kAddressLimit = uint64_t(1) << 32;

std::string Hex(uint64_t value) {
    char text[24];
    // Prints at least eight digits, so 0x2000 gives "0x00002000". Wider values print more digits,
    // and 24 bytes holds "0x", sixteen digits and the NUL.
    std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(value));
    return text;
}

// The sectors a partition step writes: whole blocks from its first sector.
uint64_t StepEndSector(const FWriteStep& step) {
    // Rounds the byte count up to whole blocks before converting to sectors, so one byte past a
    // block boundary costs a whole extra block.
    return uint64_t(step.lba) +
           (uint64_t(step.byteCount) + kBlockSize - 1) / kBlockSize * kSectorsPerBlock;
}

// A NUL-ended text field of at most `size` bytes.
std::string Field(const uint8_t* at, size_t size) {
    const void* nul = std::memchr(at, 0, size);
    // A field with no NUL keeps all `size` bytes.
    const size_t length = nul ? static_cast<const uint8_t*>(nul) - at : size;
    return std::string(reinterpret_cast<const char*>(at), length);
}

// Little-endian: the bytes 0x34 then 0x12 give 0x1234.
uint16_t ReadLe16(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }

// Why the writer leaves an entry out, for the log.
std::string SkipReason(const FPartitionEntry& entry) {
    // SELF is tested first, so a SELF entry whose sector is also kNotAPartition is reported as
    // SELF.
    if (entry.fileName == "SELF") return "the package's own copy (SELF), kept for the tablet";
    if (entry.lba == kNotAPartition) return "not a partition";
    return "not written by this program";
}

}  // namespace

const char* PlanErrorText(FPlanError error) {
    switch (error) {
        case FPlanError::None:
            return "no error";
        case FPlanError::TooManyEntries:
            return "more than 16 entries";
        case FPlanError::ParameterTooLarge:
            return "parameter entry larger than one block";
        case FPlanError::PositionOverflow:
            return "data position beyond 32 bits";
        case FPlanError::LbaOverflow:
            return "last sector beyond 32 bits";
        case FPlanError::TotalOverflow:
            return "sizes add up beyond 32 bits";
        case FPlanError::DataPastEnd:
            return "data runs past the end of the file";
        case FPlanError::NoParameter:
            return "no parameter entry";
        case FPlanError::SecondEntry:
            return "the same partition twice";
        case FPlanError::NotInMtdParts:
            return "not a partition of the parameter's mtdparts";
        case FPlanError::WrongPlace:
            return "not where the parameter's mtdparts puts it";
        case FPlanError::TooLarge:
            return "larger than its partition";
        case FPlanError::OverlapsParameter:
            return "sectors overlap the parameter copies";
        case FPlanError::Overlap:
            return "sectors overlap another partition";
    }
    // Reached only for a value outside the enumeration.
    return "unknown error";
}

// Reads fixed offsets up to byte 0x28, so `bytes` must hold at least 0x29 bytes.
FImageHeader ParseImageHeader(const uint8_t* bytes) {
    FImageHeader header;
    header.magic = ReadLe32(bytes);
    header.headerLength = ReadLe16(bytes + 4);
    header.version = ReadLe32(bytes + 6);
    header.year = ReadLe16(bytes + 0x0E);
    header.month = bytes[0x10];
    header.day = bytes[0x11];
    header.hour = bytes[0x12];
    header.minute = bytes[0x13];
    header.second = bytes[0x14];
    header.chip = ReadLe32(bytes + 0x15);
    header.loaderOffset = ReadLe32(bytes + 0x19);
    header.loaderLength = ReadLe32(bytes + 0x1D);
    header.tablePosition = ReadLe32(bytes + 0x21);
    header.tableLength = ReadLe32(bytes + 0x25);
    return header;
}

// Every one of the kPartitionEntryCount entries is parsed, whatever `count` says. PlanImage later
// uses only the first `count` of them.
FPartitionTable ParsePartitionTable(const uint8_t* bytes) {
    FPartitionTable table;
    table.tag = ReadLe32(bytes);
    table.length = ReadLe32(bytes + 4);
    table.model = Field(bytes + 8, 0x22);
    table.id = Field(bytes + 0x2A, 0x1E);
    table.manufacturer = Field(bytes + 0x48, 0x38);
    table.version = ReadLe32(bytes + 0x84);
    table.count = ReadLe32(bytes + 0x88);
    for (size_t i = 0; i < kPartitionEntryCount; ++i) {
        const uint8_t* entry = bytes + kFirstEntryOffset + i * kPartitionEntrySize;
        FPartitionEntry& out = table.entries[i];
        // Only names are lower-cased, so "Kernel" matches "kernel". File names stay as stored,
        // which makes the "SELF" test case-sensitive.
        out.name = AsciiLower(Field(entry, kPartitionNameSize));
        out.fileName = Field(entry + 32, 32);
        out.nandSize = ReadLe32(entry + 92);
        out.position = ReadLe32(entry + 96);
        out.lba = ReadLe32(entry + 100);
        out.paddedSize = ReadLe32(entry + 104);
        out.size = ReadLe32(entry + 108);
    }
    return table;
}

bool IsWrittenPartition(const std::string& name) {
    return name == "parameter" || name == "misc" || name == "kernel" || name == "boot" ||
           name == "recovery" || name == "system";
}

// The parameter step counts one block per copy in parameterLbas, which only CheckPlan fills. Every
// other step counts its bytes rounded up to whole blocks.
uint64_t FImagePlan::BlockCount() const {
    uint64_t blocks = 0;
    for (const FWriteStep& step : steps) {
        blocks += step.parameter ? parameterLbas.size()
                                 : (uint64_t(step.byteCount) + kBlockSize - 1) / kBlockSize;
    }
    return blocks;
}

FImagePlan PlanImage(const FImageHeader& header, const FPartitionTable& table) {
    FImagePlan plan;
    uint64_t total = 0;
    // A failed plan keeps only the error and the entry's name, never a partial list of steps.
    auto fail = [&plan](FPlanError error, const std::string& entry) {
        plan.error = error;
        plan.errorEntry = entry;
        plan.steps.clear();
        plan.skipped.clear();
        plan.total = 0;
        return plan;
    };
    // Checked before indexing, so `entries` is never read past its end.
    if (table.count > kPartitionEntryCount) return fail(FPlanError::TooManyEntries, "");
    for (size_t i = 0; i < table.count; ++i) {
        const FPartitionEntry& entry = table.entries[i];
        const bool parameter = entry.name == "parameter";
        // A written name whose entry is no partition (or the package's own copy) would
        // go nowhere the tablet reads: it is listed, never written.
        if (!IsWrittenPartition(entry.name) || entry.fileName == "SELF" ||
            (!parameter && entry.lba == kNotAPartition)) {
            plan.skipped.push_back({entry.name, entry.fileName, SkipReason(entry)});
            continue;
        }
        FWriteStep step;
        step.name = entry.name;
        step.parameter = parameter;
        // The parameter's sector is not taken from the table; CheckPlan places its copies.
        step.lba = parameter ? 0 : entry.lba;
        step.nandSize = entry.nandSize;
        const uint64_t count = entry.size;
        if (parameter && count > kBlockSize) return fail(FPlanError::ParameterTooLarge, entry.name);
        // Adds in 64 bits, so the sum cannot wrap. For example, position 0x800 with tablePosition
        // 0xFFFFF800 gives 0x100000000, and any nonzero count then exceeds the limit.
        step.filePosition = uint64_t(entry.position) + header.tablePosition;
        // An empty entry reads no data, so its position is not bounded.
        if (count > 0 && step.filePosition + count > kAddressLimit) {
            return fail(FPlanError::PositionOverflow, entry.name);
        }
        if (!parameter && count > 0) {
            const uint64_t sectors = (count + kBlockSize - 1) / kBlockSize * kSectorsPerBlock;
            if (uint64_t(entry.lba) + sectors > kAddressLimit)
                return fail(FPlanError::LbaOverflow, entry.name);
        }
        step.byteCount = uint32_t(count);
        total += count;
        // A total of exactly 2^32 is refused as well, so the cast when storing it is lossless.
        if (total >= kAddressLimit) return fail(FPlanError::TotalOverflow, entry.name);
        plan.steps.push_back(std::move(step));
    }
    plan.total = uint32_t(total);
    return plan;
}

// The first sector past every parameter copy and every written step. Empty steps are left out, and
// an empty plan gives 0.
uint64_t PlanEndSector(const FImagePlan& plan) {
    uint64_t end = 0;
    for (uint32_t lba : plan.parameterLbas) end = std::max<uint64_t>(end, lba + kSectorsPerBlock);
    for (const FWriteStep& step : plan.steps) {
        if (!step.parameter && step.byteCount > 0) end = std::max(end, StepEndSector(step));
    }
    return end;
}

// Modifies `plan` as it goes: the parameter's byte count, the total and parameterLbas. A problem
// found after that point leaves those changes in place.
FPlanProblem CheckPlan(FImagePlan& plan, uint64_t fileSize, const FMtdLayout& layout,
                       uint32_t parameterBlockLength) {
    FWriteStep* parameter = nullptr;
    for (size_t i = 0; i < plan.steps.size(); ++i) {
        FWriteStep& step = plan.steps[i];
        // Compares every earlier step; names are already lower-case, so case-only duplicates are
        // caught.
        for (size_t j = 0; j < i; ++j) {
            if (plan.steps[j].name == step.name) {
                return {FPlanError::SecondEntry, step.name,
                        "a second '" + step.name + "' entry would overwrite the first"};
            }
        }
        // Points into plan.steps, which is never resized afterwards, so the pointer stays valid.
        if (step.parameter) parameter = &step;
        // The parameter's data length comes from its block, not from the table entry.
        const uint64_t bytes = step.parameter ? parameterBlockLength : step.byteCount;
        if (bytes > 0 && step.filePosition + bytes > fileSize) {
            return {FPlanError::DataPastEnd, step.name,
                    "data at file position " + Hex(step.filePosition) + " of " +
                        std::to_string(bytes) + " bytes runs past the end of the file (" +
                        std::to_string(fileSize) + " bytes)"};
        }
    }
    if (parameter == nullptr)
        return {FPlanError::NoParameter, "", "the image has no parameter entry"};
    // The block's own length decides what is sent: packers differ on whether the entry's
    // size counts the checksum.
    plan.total = plan.total - parameter->byteCount + parameterBlockLength;
    parameter->byteCount = parameterBlockLength;

    // The parameter's copies: the five first ones and one every 1024 sectors, as far as
    // they stay clear of the first partition.
    const uint64_t firstPartition = layout.FirstOffset();
    plan.parameterLbas.clear();
    for (uint32_t lba : kParameterFirstLbas) plan.parameterLbas.push_back(lba);
    // Starting at 1, adds copies at each multiple of kParameterCopyStep whose whole block ends at
    // or before the first partition.
    for (uint32_t i = 1; i < kParameterCopyCount; ++i) {
        const uint32_t lba = i * kParameterCopyStep;
        if (lba + kSectorsPerBlock <= firstPartition) plan.parameterLbas.push_back(lba);
    }
    // Sorting makes back() the highest copy, so parameterEnd is the first sector past every copy.
    std::sort(plan.parameterLbas.begin(), plan.parameterLbas.end());
    const uint64_t parameterEnd = plan.parameterLbas.back() + kSectorsPerBlock;
    // The kParameterFirstLbas copies are not filtered, so they can still reach into the first
    // partition.
    if (parameterEnd > firstPartition) {
        return {FPlanError::OverlapsParameter, "parameter",
                "the parameter's copies (sectors 0 to " + std::to_string(parameterEnd - 1) +
                    ") reach into the first partition at sector " + Hex(firstPartition)};
    }

    std::vector<const FWriteStep*> written;
    for (const FWriteStep& step : plan.steps) {
        // Steps of zero bytes write nothing and are not checked against mtdparts.
        if (step.parameter || step.byteCount == 0) continue;
        const FMtdPartition* partition = layout.Find(step.name);
        if (partition == nullptr) {
            return {FPlanError::NotInMtdParts, step.name,
                    "the parameter's mtdparts has no partition '" + step.name + "'"};
        }
        // The image's sector must equal the mtdparts offset exactly.
        if (partition->offset != step.lba) {
            return {FPlanError::WrongPlace, step.name,
                    "the image puts it at sector " + Hex(step.lba) +
                        ", the parameter's mtdparts at sector " + Hex(partition->offset)};
        }
        const uint64_t sectors = StepEndSector(step) - step.lba;
        // A partition that runs to the end of the device has no size bound here.
        if (!partition->toEnd && sectors > partition->size) {
            return {FPlanError::TooLarge, step.name,
                    std::to_string(step.byteCount) + " bytes (" + std::to_string(sectors) +
                        " sectors written) do not fit its partition of " +
                        std::to_string(partition->size) + " sectors"};
        }
        // A nand_size of 0 or kNotAPartition sets no limit. Otherwise the size in sectors times
        // kSectorSize is computed in 64 bits.
        if (step.nandSize != 0 && step.nandSize != kNotAPartition &&
            uint64_t(step.byteCount) > uint64_t(step.nandSize) * kSectorSize) {
            return {FPlanError::TooLarge, step.name,
                    std::to_string(step.byteCount) + " bytes do not fit its nand_size of " +
                        std::to_string(step.nandSize) + " sectors"};
        }
        if (step.lba < parameterEnd) {
            return {FPlanError::OverlapsParameter, step.name,
                    "sectors " + Hex(step.lba) + " to " + Hex(StepEndSector(step) - 1) +
                        " overlap the parameter copies (sectors 0 to " +
                        std::to_string(parameterEnd - 1) + ")"};
        }
        written.push_back(&step);
    }
    // Once steps are sorted by first sector, any overlap also shows between neighbours. A step
    // lying between two others starts inside the earlier one too. Equal sectors keep table order,
    // so the earlier entry is the one named.
    std::stable_sort(written.begin(), written.end(),
                     [](const FWriteStep* a, const FWriteStep* b) { return a->lba < b->lba; });
    for (size_t i = 1; i < written.size(); ++i) {
        const FWriteStep& before = *written[i - 1];
        const FWriteStep& after = *written[i];
        if (StepEndSector(before) > after.lba) {
            return {FPlanError::Overlap, before.name,
                    "sectors " + Hex(before.lba) + " to " + Hex(StepEndSector(before) - 1) +
                        " overlap '" + after.name + "' from sector " + Hex(after.lba)};
        }
    }
    // An empty problem means the plan passed every check.
    return {};
}

// The block is a magic word, a length, that many text bytes and a CRC32 of the text. Fewer than 8
// bytes leaves every field at its default. A wrong magic still parses; the caller judges magicOk
// and compares the two CRCs.
FParameterBlock ParseParameterBlock(const uint8_t* block, size_t size) {
    FParameterBlock parsed;
    if (size < 8) return parsed;
    parsed.magicOk = ReadLe32(block) == kParameterMagic;
    uint32_t length = ReadLe32(block + 4);
    parsed.length = length;
    // Added in 64 bits so a huge length cannot wrap. For example, with 512 bytes a length of 500
    // fits exactly, while 501 leaves lengthOk false and the text empty.
    if (uint64_t(length) + 12 > size) return parsed;
    parsed.lengthOk = true;
    parsed.text.assign(reinterpret_cast<const char*>(block + 8), length);
    parsed.storedCrc = ReadLe32(block + 8 + length);
    parsed.computedCrc = Crc32(parsed.text);
    return parsed;
}

// Builds the same layout that ParseParameterBlock reads: 12 bytes plus the text.
std::vector<uint8_t> MakeParameterData(const std::string& text) {
    std::vector<uint8_t> data;
    data.reserve(text.size() + 12);
    AppendLe32(data, kParameterMagic);
    AppendLe32(data, uint32_t(text.size()));
    data.insert(data.end(), text.begin(), text.end());
    AppendLe32(data, Crc32(text));
    return data;
}

}  // namespace slabkit
