// The seekable, writable byte stream a download is written into. The caller owns it;
// TWinHTTPLib only positions it, writes chunks and truncates it on a restart.
// Offsets are 64-bit so resources of 4 GiB and more work.
// Thread rules: used by one thread at a time.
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
};

// A file on disk. Open() keeps existing content (creating the file when absent).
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

    bool Seek(uint64_t offset) override;
    bool Write(const char* data, size_t count) override;
    bool Truncate() override;

private:
    int fd_ = -1;
    uint64_t position_ = 0;
};

}  // namespace slabkit
