#include "flash/firmware_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "flash/crc32.h"
#include "foundation/ascii_text.h"
#include "foundation/byte_order.h"

namespace slabkit {

namespace {

constexpr uint64_t kAddressLimit = uint64_t(1) << 32;

std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(value));
    return text;
}

// The sectors a partition step writes: whole blocks from its first sector.
uint64_t StepEndSector(const FWriteStep& step) {
    return uint64_t(step.lba) +
           (uint64_t(step.byteCount) + kBlockSize - 1) / kBlockSize * kSectorsPerBlock;
}

}  // namespace

const char* PlanErrorText(FPlanError error) {
    switch (error) {
        case FPlanError::None:
            return "no error";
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
        case FPlanError::SecondParameter:
            return "more than one parameter entry";
        case FPlanError::OverlapsParameter:
            return "sectors overlap the parameter copies (0-159)";
        case FPlanError::Overlap:
            return "sectors overlap another partition";
    }
    return "unknown error";
}

FImageHeader ParseImageHeader(const uint8_t* bytes) {
    return {ReadLe32(bytes), ReadLe32(bytes + 33)};
}

FPartitionTable ParsePartitionTable(const uint8_t* bytes) {
    FPartitionTable table;
    table.tag = ReadLe32(bytes);
    for (size_t i = 0; i < kPartitionEntryCount; ++i) {
        const uint8_t* entry = bytes + kFirstEntryOffset + i * kPartitionEntrySize;
        // A name without its NUL ends at the field's end, never past it.
        const void* nul = std::memchr(entry, 0, kPartitionNameSize);
        size_t nameLength = nul ? static_cast<const uint8_t*>(nul) - entry : kPartitionNameSize;
        FPartitionEntry& out = table.entries[i];
        out.name = AsciiLower(std::string_view(reinterpret_cast<const char*>(entry), nameLength));
        out.position = ReadLe32(entry + 96);
        out.lba = ReadLe32(entry + 100);
        out.size = ReadLe32(entry + 108);
    }
    return table;
}

bool IsWrittenPartition(const std::string& name) {
    return name == "parameter" || name == "misc" || name == "kernel" || name == "boot" ||
           name == "recovery" || name == "system";
}

uint64_t FImagePlan::BlockCount() const {
    uint64_t blocks = 0;
    for (const FWriteStep& step : steps) {
        blocks += step.parameter ? kParameterLbas.size()
                                 : (uint64_t(step.byteCount) + kBlockSize - 1) / kBlockSize;
    }
    return blocks;
}

FImagePlan PlanImage(const FImageHeader& header, const FPartitionTable& table) {
    FImagePlan plan;
    uint64_t total = 0;
    auto fail = [&plan](FPlanError error, const std::string& entry) {
        plan.error = error;
        plan.errorEntry = entry;
        plan.steps.clear();
        plan.total = 0;
        return plan;
    };
    for (const FPartitionEntry& entry : table.entries) {
        if (!IsWrittenPartition(entry.name)) continue;
        FWriteStep step;
        step.name = entry.name;
        step.parameter = entry.name == "parameter";
        step.lba = entry.lba;
        uint64_t count = uint64_t(entry.size) + (step.parameter ? 4 : 0);
        if (step.parameter && count > kBlockSize)
            return fail(FPlanError::ParameterTooLarge, entry.name);
        step.filePosition = uint64_t(entry.position) + header.tablePosition;
        if (count > 0 && step.filePosition + count > kAddressLimit) {
            return fail(FPlanError::PositionOverflow, entry.name);
        }
        if (!step.parameter && count > 0) {
            uint64_t sectors = (count + kBlockSize - 1) / kBlockSize * kSectorsPerBlock;
            if (uint64_t(entry.lba) + sectors > kAddressLimit)
                return fail(FPlanError::LbaOverflow, entry.name);
        }
        step.byteCount = uint32_t(count);
        total += count;
        if (total >= kAddressLimit) return fail(FPlanError::TotalOverflow, entry.name);
        plan.steps.push_back(std::move(step));
    }
    plan.total = uint32_t(total);
    return plan;
}

uint64_t PlanEndSector(const FImagePlan& plan) {
    uint64_t end = kParameterSectorsEnd;
    for (const FWriteStep& step : plan.steps) {
        if (!step.parameter && step.byteCount > 0) end = std::max(end, StepEndSector(step));
    }
    return end;
}

FPlanProblem CheckPlan(const FImagePlan& plan, uint64_t fileSize) {
    int parameters = 0;
    for (const FWriteStep& step : plan.steps) {
        if (step.parameter && ++parameters == 2) {
            return {FPlanError::SecondParameter, step.name,
                    "a second parameter entry would overwrite the first"};
        }
        if (step.byteCount > 0 && step.filePosition + step.byteCount > fileSize) {
            return {FPlanError::DataPastEnd, step.name,
                    "data at file position " + Hex(step.filePosition) + " of " +
                        std::to_string(step.byteCount) + " bytes runs past the end of the file (" +
                        std::to_string(fileSize) + " bytes)"};
        }
    }
    if (parameters == 0) return {FPlanError::NoParameter, "", "the image has no parameter entry"};

    std::vector<const FWriteStep*> written;
    for (const FWriteStep& step : plan.steps) {
        if (step.parameter || step.byteCount == 0) continue;
        if (step.lba < kParameterSectorsEnd) {
            return {FPlanError::OverlapsParameter, step.name,
                    "sectors " + Hex(step.lba) + " to " + Hex(StepEndSector(step) - 1) +
                        " overlap the parameter copies (sectors 0 to " +
                        std::to_string(kParameterSectorsEnd - 1) + ")"};
        }
        written.push_back(&step);
    }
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
    return {};
}

FParameterBlock ParseParameterBlock(const uint8_t* block, size_t size) {
    FParameterBlock parsed;
    if (size < 8) return parsed;
    parsed.magicOk = ReadLe32(block) == kParameterMagic;
    uint32_t length = ReadLe32(block + 4);
    parsed.length = length;
    if (uint64_t(length) + 12 > size) return parsed;
    parsed.lengthOk = true;
    parsed.text.assign(reinterpret_cast<const char*>(block + 8), length);
    parsed.storedCrc = ReadLe32(block + 8 + length);
    parsed.computedCrc = Crc32(parsed.text);
    return parsed;
}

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
