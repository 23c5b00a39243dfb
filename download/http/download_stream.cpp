/*
 * Writes download data to a POSIX file descriptor. Open records the size on disk as end_, Seek
 * only moves position_, and Write uses pwrite at position_, so the descriptor's own offset plays
 * no part. end_ decides whether a failed write may be cut back off the file. Locking uses
 * open-file-description locks, so TryLock needs a prior Open and the lock lasts until Close.
 */
#include "download/http/download_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace slabkit {

TFileStream::~TFileStream() { Close(); }

bool TFileStream::Open(const std::string& path, bool truncate, std::string& error) {
    Close();
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0);
    // Mode 0644 matters only when the file is created; an existing file keeps its permissions.
    fd_ = ::open(path.c_str(), flags, 0644);
    if (fd_ < 0) {
        lastError_ = errno;
        error = std::strerror(errno);
        return false;
    }
    position_ = 0;
    // end_ starts at the existing size, so a failed write inside already-present bytes never
    // shortens the file.
    end_ = Size();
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

namespace {

struct flock WholeFileWriteLock() {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // to the end, however far the file grows
    return lock;
}

}  // namespace

TFileStream::TLock TFileStream::TryLock() {
    if (fd_ < 0) return TLock::Failed;
    struct flock lock = WholeFileWriteLock();
    if (::fcntl(fd_, F_OFD_SETLK, &lock) == 0) return TLock::Held;
    lastError_ = errno;
    return errno == EAGAIN || errno == EACCES ? TLock::Busy : TLock::Failed;
}

bool TFileStream::IsLockedByOther(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock lock = WholeFileWriteLock();
    bool locked = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

bool TFileStream::Seek(uint64_t offset) {
    if (fd_ < 0) return false;
    position_ = offset;
    return true;
}

bool TFileStream::Write(const char* data, size_t count) {
    if (fd_ < 0) {
        lastError_ = EBADF;
        return false;
    }
    const uint64_t start = position_;
    while (count > 0) {
        ssize_t n = ::pwrite(fd_, data, count, static_cast<off_t>(position_));
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            // A write that returns 0 without setting errno is reported as ENOSPC.
            lastError_ = n < 0 ? errno : ENOSPC;
            // Drop the part of this chunk that did get written, so the file ends
            // after the last complete write.
            if (start >= end_) (void)::ftruncate(fd_, static_cast<off_t>(start));
            // The position returns to the chunk's start, so a retry rewrites the whole chunk: with
            // end_ 1000, 300 of 500 bytes written at 1000 and then a failure, the file is cut back
            // to 1000.
            position_ = start;
            return false;
        }
        data += n;
        count -= static_cast<size_t>(n);
        position_ += static_cast<uint64_t>(n);
    }
    end_ = std::max(end_, position_);
    return true;
}

bool TFileStream::Truncate() {
    if (fd_ < 0) return false;
    position_ = 0;
    end_ = 0;
    if (::ftruncate(fd_, 0) == 0) return true;
    lastError_ = errno;
    return false;
}

}  // namespace slabkit
