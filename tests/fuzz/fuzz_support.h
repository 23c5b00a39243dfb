// Helpers shared by the fuzz targets: a reader that takes typed pieces off the input,
// a check that ends the process on a broken promise, and a private folder for targets
// whose code under test reads files.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

// A broken promise of the code under test is a finding like a crash: abort, so both
// libFuzzer and the seed replay report it with the input that caused it.
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

namespace slabkit::fuzz {

// Takes pieces off the front of the input; once it is used up every piece is empty
// or zero, so a target never needs to test for the end.
class FuzzInput {
  public:
    FuzzInput(const uint8_t* data, size_t size)
        : text_(reinterpret_cast<const char*>(data), size) {}

    bool Empty() const { return text_.empty(); }
    uint8_t Byte() {
        if (text_.empty()) return 0;
        const uint8_t value = static_cast<uint8_t>(text_.front());
        text_.remove_prefix(1);
        return value;
    }
    uint32_t Le32() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= uint32_t(Byte()) << (8 * i);
        return value;
    }
    // Up to `count` bytes.
    std::string Bytes(size_t count) {
        const std::string_view piece = text_.substr(0, count);
        text_.remove_prefix(piece.size());
        return std::string(piece);
    }
    // The text up to the next `separator` (which is dropped), or the rest.
    std::string Until(char separator) {
        const size_t end = text_.find(separator);
        const std::string_view piece = text_.substr(0, end);
        text_.remove_prefix(end == std::string_view::npos ? text_.size() : end + 1);
        return std::string(piece);
    }
    std::string Rest() {
        std::string rest(text_);
        text_ = {};
        return rest;
    }

  private:
    std::string_view text_;
};

// One folder per process under the temporary folder, removed at exit; targets write
// their input into it when the code under test takes a path.
class ScratchSpace {
  public:
    static ScratchSpace& Get() {
        static ScratchSpace space;
        return space;
    }
    const std::string& Path() const { return path_; }
    // Writes `bytes` to `name` inside the folder and returns the file's path.
    std::string Write(const std::string& name, std::string_view bytes) const {
        const std::string file = path_ + "/" + name;
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), std::streamsize(bytes.size()));
        return file;
    }

  private:
    ScratchSpace() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "slabkit-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        path_ = pattern;
    }
    ~ScratchSpace() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string path_;
};

}  // namespace slabkit::fuzz
