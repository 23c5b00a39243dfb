#include <cstdint>
#include <cstdio>

#include "foundation/UGlobal.h"

namespace slabkit {

// Decided by the first four bytes only: a firmware image renamed to ".zip" is still ".img".
std::string DetectPackageType(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return {};
    unsigned char head[4];
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    if (got != sizeof head) return {};
    const uint32_t magic = head[0] | (head[1] << 8) | (head[2] << 16) |
                           (static_cast<uint32_t>(head[3]) << 24);
    switch (magic) {
        case 0x04034B50: return ".zip";
        case 0x21726152: return ".rar";
        case 0x57464B52: return ".img";
        default: return {};
    }
}

}  // namespace slabkit
