// TImageFile: a firmware image (or any input file) opened for reading at explicit
// positions. Only regular files are opened: a folder, FIFO, socket or device is refused
// at once, without blocking on it or reading from it.
//
// Thread rules: reads may come from any thread (pread); open and close on one.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace slabkit {

// What a path names, for refusing anything but a regular file before opening it.
enum class PathKind { Regular, Missing, Other };
struct FPathKind {
    PathKind kind = PathKind::Missing;
    std::string reason;  // "is a folder", "is a FIFO", ... or the system's error text
};
// Links are followed: a link to a regular file is a regular file.
FPathKind ExaminePath(const std::string& path);

class TImageFile {
  public:
    explicit TImageFile(const std::string& path);
    ~TImageFile();
    TImageFile(const TImageFile&) = delete;
    TImageFile& operator=(const TImageFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // Why the file is not open: Missing (cannot be opened) or Other (not a regular file).
    const FPathKind& OpenFailure() const { return failure_; }
    // The size when it was opened.
    uint64_t Size() const { return size_; }
    // The size now (the file may have changed since it was opened).
    uint64_t CurrentSize() const;

    // Reads exactly `size` bytes at `position`. False, with `error` set, on a read error
    // or when the file ends first.
    bool ReadExactly(uint64_t position, uint8_t* out, size_t size,
                     std::string* error = nullptr) const;

    // Asks the system to start reading `size` bytes at `position` in the background, so
    // they are in memory when ReadExactly wants them (the next blocks are read while the
    // current one is on its way to the tablet).
    void Prefetch(uint64_t position, uint64_t size) const;

    int Descriptor() const { return fd_; }

    // Empty while the file is as it was when opened (size, modification and change
    // times); otherwise what changed. A file checked and then written must be the same
    // bytes: a change in between is reported, not flashed.
    std::string ChangedSinceOpen() const;

  private:
    int fd_ = -1;
    uint64_t size_ = 0;
    struct timespec modified_ {};
    struct timespec changed_ {};
    FPathKind failure_;
};

}  // namespace slabkit
