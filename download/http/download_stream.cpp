#include "download/http/download_stream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace slabkit {

TFileStream::~TFileStream() { Close(); }

bool TFileStream::Open(const std::string& path, bool truncate, std::string& error) {
    Close();
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0);
    fd_ = ::open(path.c_str(), flags, 0644);
    if (fd_ < 0) {
        error = std::strerror(errno);
        return false;
    }
    position_ = 0;
    return true;
}

void TFileStream::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

uint64_t TFileStream::Size() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
    return static_cast<uint64_t>(st.st_size);
}

bool TFileStream::Seek(uint64_t offset) {
    if (fd_ < 0) return false;
    position_ = offset;
    return true;
}

bool TFileStream::Write(const char* data, size_t count) {
    if (fd_ < 0) return false;
    while (count > 0) {
        ssize_t n = ::pwrite(fd_, data, count, static_cast<off_t>(position_));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        count -= static_cast<size_t>(n);
        position_ += static_cast<uint64_t>(n);
    }
    return true;
}

bool TFileStream::Truncate() {
    if (fd_ < 0) return false;
    position_ = 0;
    return ::ftruncate(fd_, 0) == 0;
}

}  // namespace slabkit
