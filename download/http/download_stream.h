// The seekable, writable byte stream a download is written into. The caller owns it;
// TWinHTTPLib only positions it, writes chunks and truncates it on a restart.
// Offsets are 64-bit so resources of 4 GiB and more work.
// Thread rules: used by one thread at a time (IsLockedByOther: any thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace slabkit {

class TDownloadStream {
  public:
    virtual ~TDownloadStream() = default;
    // Each returns false on failure.
    virtual bool Seek(uint64_t offset) = 0;
    virtual bool Write(const char* data, size_t count) = 0;
    virtual bool Truncate() = 0;  // to 0 bytes, position back to 0
    // errno of the last failed operation (0 when unknown).
    virtual int LastError() const { return 0; }
};

// A file on disk. Open() keeps existing content (creating the file when absent).
// A failed write that would have extended the file leaves it as it was before that
// write, so the file always ends after the last complete write.
//
// TryLock() takes an advisory lock on the whole file that belongs to this open file
// (a Linux open-file-description lock): no other TFileStream, in this process or
// another, can take it until Close() or the end of the holding process.
class TFileStream final : public TDownloadStream {
  public:
    TFileStream() = default;
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    // Opens `path` for writing, creating it when absent; `truncate` empties it.
    // On failure returns false and leaves the errno text in `error`.
    bool Open(const std::string& path, bool truncate, std::string& error);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // Size on disk (fstat); 0 when closed.
    uint64_t Size() const;

    enum class TLock { Held, Busy, Failed };
    // Busy when another open file holds the lock; Failed (see LastError) when the
    // file system refused it.
    TLock TryLock();
    // True when some other open file holds the lock of `path`; false when nobody
    // does, when the file is missing or when the question cannot be asked.
    static bool IsLockedByOther(const std::string& path);

    bool Seek(uint64_t offset) override;
    bool Write(const char* data, size_t count) override;
    bool Truncate() override;
    int LastError() const override { return lastError_; }

  private:
    int fd_ = -1;
    uint64_t position_ = 0;
    uint64_t end_ = 0;  // size after the last complete write
    int lastError_ = 0;
};

}  // namespace slabkit
