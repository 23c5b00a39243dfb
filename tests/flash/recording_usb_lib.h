// A loader transport that records every call and plays a tablet's storage, for the
// flash suites and the window's flash page tests.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/loader/usb_lib.h"
#include "flash/firmware_image.h"

namespace slabkit::testing {

// A loader transport that records every call. The device path comes from `devicePath`
// (a callable so tests can make it appear or vanish); the loader answers test unit
// ready when `loaderReady` says so; EnterLoaderMode may flip it.
class RecordingUSBLib : public TUSBLib {
  public:
    struct Block {
        uint32_t lba;
        std::vector<uint8_t> bytes;
    };

    explicit RecordingUSBLib(Sleeper& sleeper) : TUSBLib(sleeper) {}

    std::function<std::string()> devicePath = [] { return std::string("sim:1-1"); };
    std::function<bool()> loaderReady = [] { return true; };
    // The tablet sits in its boot ROM; a tablet-vendor device without a loader path is on
    // the bus (what the check asks before it asks for the loader).
    std::function<bool()> maskRom = [] { return false; };
    std::function<bool()> androidTablet = [] { return false; };
    std::function<void()> onEnterLoader;
    // The write that gets no answer (1-based count of WriteSectors calls); 0 never.
    int failWriteAt = 0;
    // The write the loader answers as failed; 0 never.
    int refuseWriteAt = 0;
    // The write during which the tablet leaves the bus; 0 never.
    int goneAtWrite = 0;
    // Writes at this LBA are stored with one byte changed, the first `corruptTimes`
    // times (0: always); reads answer `readReply`.
    std::optional<uint32_t> corruptLba;
    int corruptTimes = 1;
    int corruptionsMade = 0;
    LoaderReply readReply = LoaderReply::Passed;
    // What read flash info tells (nothing: the loader does not say).
    std::optional<uint32_t> storageSectors = 0x1000000;
    LoaderReply formatReply = LoaderReply::Passed;
    // The format's progress reports (out of formatTotal), and the loader's chip.
    uint16_t formatTotal = 0x400;
    std::vector<uint16_t> formatProgress;
    RkChipFamily loaderChip = RkChipFamily::RK29;

    // "path", "maskrom", "android", "tur", "info", "chip", "format", "reset", "enter", "write"
    std::vector<std::string> calls;
    std::vector<Block> blocks;
    std::map<uint32_t, std::vector<uint8_t>> storage;

    std::string GetDevicePath() override {
        Record("path");
        return devicePath();
    }
    bool MaskRomTabletPresent() override {
        Record("maskrom");
        return maskRom();
    }
    bool AndroidTabletPresent() override {
        Record("android");
        return androidTablet();
    }
    bool TestUnitReady(const std::string& path) override {
        Record("tur");
        return !path.empty() && loaderReady();
    }
    LoaderReply WriteSectors(const std::string&, uint32_t lba, uint32_t byteCount,
                             const uint8_t* buffer, uint8_t sectorCount, std::stop_token) override {
        std::lock_guard lock(mutex_);
        calls.push_back("write");
        if (failWriteAt > 0 && int(blocks.size()) + 1 == failWriteAt) return LoaderReply::NoAnswer;
        if (refuseWriteAt > 0 && int(blocks.size()) + 1 == refuseWriteAt)
            return LoaderReply::Failed;
        if (goneAtWrite > 0 && int(blocks.size()) + 1 == goneAtWrite)
            return LoaderReply::Disconnected;
        if (byteCount != kBlockSize || sectorCount != kSectorsPerBlock) return LoaderReply::Failed;
        blocks.push_back({lba, std::vector<uint8_t>(buffer, buffer + byteCount)});
        std::vector<uint8_t>& stored = storage[lba];
        stored.assign(buffer, buffer + byteCount);
        if (corruptLba && *corruptLba == lba &&
            (corruptTimes == 0 || corruptionsMade < corruptTimes)) {
            ++corruptionsMade;
            stored[100] ^= 0x5A;
        }
        return LoaderReply::Passed;
    }
    // What the last write at `lba` left there (zeros where nothing was written).
    LoaderReply ReadSectors(const std::string&, uint32_t lba, uint32_t byteCount, uint8_t* buffer,
                            uint8_t, std::stop_token) override {
        std::lock_guard lock(mutex_);
        calls.push_back("read");
        const auto it = storage.find(lba);
        for (uint32_t i = 0; i < byteCount; ++i)
            buffer[i] = it == storage.end() ? 0 : it->second[i];
        return readReply;
    }
    std::optional<uint32_t> ReadStorageSectors(const std::string&) override {
        Record("info");
        return storageSectors;
    }
    LoaderReply ResetDevice(const std::string&) override {
        Record("reset");
        return LoaderReply::Passed;
    }
    LoaderReply FormatDevice(const std::string&, std::stop_token,
                             FormatProgressEvent onProgress) override {
        Record("format");
        if (onProgress) {
            for (uint16_t done : formatProgress) onProgress(formatTotal, done);
        }
        return formatReply;
    }
    RkChipFamily ReadLoaderChip(const std::string&) override {
        Record("chip");
        return loaderChip;
    }
    void EnterLoaderMode(std::stop_token) override {
        Record("enter");
        if (onEnterLoader) onEnterLoader();
    }

    int Count(const std::string& call) {
        std::lock_guard lock(mutex_);
        return int(std::count(calls.begin(), calls.end(), call));
    }

  private:
    void Record(const char* call) {
        std::lock_guard lock(mutex_);
        calls.push_back(call);
    }
    std::mutex mutex_;
};

}  // namespace slabkit::testing
