#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "foundation/UGlobal.h"
#include "foundation/byte_order.h"

namespace slabkit {

// Decided by the first four bytes only: a firmware image renamed to ".zip" is still ".img".
// Only regular files have a type: a FIFO or a device is never read (it could block).
std::string DetectPackageType(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat info {};
    unsigned char head[4];
    const bool read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                      ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head);
    ::close(fd);
    if (!read) return {};
    const uint32_t magic = ReadLe32(head);
    switch (magic) {
        case 0x04034B50:
            return ".zip";
        case 0x21726152:
            return ".rar";
        case 0x57464B52:
            return ".img";
        default:
            return {};
    }
}

}  // namespace slabkit
