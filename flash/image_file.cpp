/*
 * Opens an image read-only and keeps its descriptor, together with its size and modification and
 * change times from open time. Reads go through pread on that one descriptor, and ChangedSinceOpen
 * compares a fresh fstat against the stored values. ExaminePath sorts the path by kind before the
 * open, and the constructor repeats the kind test on the opened descriptor. On any failure the
 * reason stays in failure_ and fd_ stays negative.
 */
#include "flash/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace slabkit {

namespace {

std::string KindText(mode_t mode) {
    if (S_ISDIR(mode)) return "is a folder";
    if (S_ISFIFO(mode)) return "is a FIFO";
    if (S_ISSOCK(mode)) return "is a socket";
    if (S_ISCHR(mode)) return "is a character device";
    if (S_ISBLK(mode)) return "is a block device";
    return "is not a regular file";
}

}  // namespace

FPathKind ExaminePath(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file passes; any stat failure, not only
    // absence, is reported as Missing with the errno text.
    if (::stat(path.c_str(), &info) != 0) return {PathKind::Missing, std::strerror(errno)};
    if (!S_ISREG(info.st_mode)) return {PathKind::Other, KindText(info.st_mode)};
    return {PathKind::Regular, ""};
}

TImageFile::TImageFile(const std::string& path) {
    failure_ = ExaminePath(path);
    if (failure_.kind != PathKind::Regular) return;
    // Non-blocking, so that a path swapped for a FIFO in the meantime cannot hold us.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        failure_ = {PathKind::Missing, std::strerror(errno)};
        return;
    }
    struct stat info {};
    // The kind is tested again on the descriptor because the path may have changed since stat; if
    // fstat fails, the zeroed mode gives "is not a regular file".
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        failure_ = {PathKind::Other, KindText(info.st_mode)};
        ::close(fd);
        return;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // These fields are set only after every test has passed.
    fd_ = fd;
    size_ = uint64_t(info.st_size);
    modified_ = info.st_mtim;
    changed_ = info.st_ctim;
}

std::string TImageFile::ChangedSinceOpen() const {
    struct stat info {};
    if (fd_ < 0) return "the file is not open";
    if (::fstat(fd_, &info) != 0) return std::string("fstat: ") + std::strerror(errno);
    // Size is compared first, then both times to the nanosecond; an empty string means unchanged.
    if (uint64_t(info.st_size) != size_) {
        return "its size changed from " + std::to_string(size_) + " to " +
               std::to_string(info.st_size) + " bytes";
    }
    auto same = [](const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    if (!same(info.st_mtim, modified_) || !same(info.st_ctim, changed_))
        return "it was modified after it was checked";
    return "";
}

TImageFile::~TImageFile() {
    if (fd_ >= 0) ::close(fd_);
}

uint64_t TImageFile::CurrentSize() const {
    struct stat info {};
    // Returns 0 both when the file is not open and when fstat fails.
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) return 0;
    return uint64_t(info.st_size);
}

bool TImageFile::ReadExactly(uint64_t position, uint8_t* out, size_t size,
                             std::string* error) const {
    size_t done = 0;
    while (done < size) {
        // pread uses no shared file offset, and a short read just loops for the rest; EINTR
        // retries.
        const ssize_t n = ::pread(fd_, out + done, size - done, off_t(position + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (error) *error = std::string("read error: ") + std::strerror(errno);
            return false;
        }
        // End of file before `size` bytes, e.g. "the file ends after 100 of 512 bytes read at
        // position 4096".
        if (n == 0) {
            if (error) {
                *error = "the file ends after " + std::to_string(done) + " of " +
                         std::to_string(size) + " bytes read at position " +
                         std::to_string(position);
            }
            return false;
        }
        done += size_t(n);
    }
    return true;
}

void TImageFile::Prefetch(uint64_t position, uint64_t size) const {
    // Only a hint to the kernel; nothing is read or reported here.
    if (fd_ >= 0) ::posix_fadvise(fd_, off_t(position), off_t(size), POSIX_FADV_WILLNEED);
}

}  // namespace slabkit
