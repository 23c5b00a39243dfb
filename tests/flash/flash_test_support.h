// Shared pieces of the flash suites: a scratch folder, file helpers, an instant sleeper
// and the recording loader transport (recording_usb_lib.h).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/loader/usb_lib.h"
#include "flash/firmware_image.h"
#include "foundation/sleeper.h"
#include "recording_usb_lib.h"
#include "support/temp_folder.h"

namespace slabkit::testing {

// A fresh folder, removed with everything in it at the end of the test; paths without
// a trailing "/".
class TempDir {
  public:
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    TempFolder folder_;
    const std::string path_ = folder_.Path().substr(0, folder_.Path().size() - 1);
};

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::string ReadText(const std::string& path) {
    std::vector<uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Sleeps return at once; counts them per duration; false once a stop is requested.
class CountingSleeper final : public Sleeper {
  public:
    bool Sleep(int ms, std::stop_token stop) override {
        std::lock_guard lock(mutex_);
        ++counts_[ms];
        if (onSleep) onSleep(ms);
        return !stop.stop_requested();
    }
    int Count(int ms) {
        std::lock_guard lock(mutex_);
        return counts_[ms];
    }
    std::function<void(int ms)> onSleep;

  private:
    std::mutex mutex_;
    std::map<int, int> counts_;
};

}  // namespace slabkit::testing
