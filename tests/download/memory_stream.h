// In-memory download streams for the tests: a string-backed stream, and a sparse
// one that keeps only what is written (for offsets beyond 4 GiB without the disk).
#pragma once

#include <cerrno>
#include <cstdint>
#include <map>
#include <string>

#include "download/http/download_stream.h"

namespace slabkit::test {

class MemoryStream : public TDownloadStream {
  public:
    std::string data;
    uint64_t position = 0;
    int truncations = 0;
    uint64_t failAfter = UINT64_MAX;  // bytes accepted before writes fail
    int failError = EIO;              // errno of those failures

    bool Seek(uint64_t offset) override {
        position = offset;
        return true;
    }
    int LastError() const override { return failError; }
    bool Write(const char* bytes, size_t count) override {
        if (written_ + count > failAfter) return false;
        written_ += count;
        if (data.size() < position + count) data.resize(position + count);
        data.replace(position, count, bytes, count);
        position += count;
        return true;
    }
    bool Truncate() override {
        ++truncations;
        data.clear();
        position = 0;
        return true;
    }

  private:
    uint64_t written_ = 0;
};

// Remembers each write by its 64-bit offset.
class SparseStream : public TDownloadStream {
  public:
    std::map<uint64_t, std::string> writes;
    uint64_t position = 0;
    bool Seek(uint64_t offset) override {
        position = offset;
        return true;
    }
    bool Write(const char* bytes, size_t count) override {
        writes[position].assign(bytes, count);
        position += count;
        return true;
    }
    bool Truncate() override {
        writes.clear();
        position = 0;
        return true;
    }
};

}  // namespace slabkit::test
