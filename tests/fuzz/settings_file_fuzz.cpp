// set.ini and the language files as the user (or an older or newer program) left
// them: the reader takes every key the program reads, then one key is written and must
// read back as written while every other key keeps the value it had. The input's first
// byte picks the key written, its first line is the value, the rest is the file.
#include <string>
#include <utility>
#include <vector>

#include "foundation/UGlobal.h"
#include "foundation/ini_file.h"
#include "fuzz/fuzz_support.h"

using namespace slabkit;

namespace {

const std::vector<std::pair<const char*, const char*>> kKeys = {
    {"general", "language"}, {"general", "CR"},  {"Driver", "ADB"},
    {"Driver", "RK"},        {"Driver", "DATE"}, {"Nav", "DeviceStatus"},
    {"Nav", "Shop"},         {"Message", "100"}, {"Label", "VersionRK"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput input(data, size);
    const auto& [section, key] = kKeys[input.Byte() % kKeys.size()];
    const std::string value = input.Until('\n');
    const std::string path = fuzz::ScratchSpace::Get().Write("set.ini", input.Rest());

    std::vector<std::string> before;
    for (const auto& [s, k] : kKeys) before.push_back(IniReadString(path, s, k, "\x01"));

    if (!IniWriteString(path, section, key, value)) {
        FUZZ_CHECK(value.find('\r') != std::string::npos);
        return 0;
    }
    for (size_t i = 0; i < kKeys.size(); ++i) {
        const std::string now = IniReadString(path, kKeys[i].first, kKeys[i].second, "\x01");
        if (kKeys[i].first == section && kKeys[i].second == key) {
            FUZZ_CHECK(now == Trim(value));
        } else {
            FUZZ_CHECK(now == before[i]);
        }
    }
    return 0;
}
