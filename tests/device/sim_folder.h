// A fresh simulator state folder per test, removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/counting_sleeper.h"

namespace slabkit::testing {

class SimFolder {
public:
    SimFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "slabkit-sim-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~SimFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    SimFolder(const SimFolder&) = delete;
    SimFolder& operator=(const SimFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(File(name), std::ios::binary | std::ios::trunc) << text;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(File(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // `size` bytes from `offset` of a file (fewer at its end).
    std::string ReadAt(const std::string& name, uint64_t offset, size_t size) const {
        std::ifstream in(File(name), std::ios::binary);
        in.seekg(static_cast<std::streamoff>(offset));
        std::string bytes(size, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(size));
        bytes.resize(static_cast<size_t>(in.gcount()));
        return bytes;
    }
    void SetMode(const std::string& mode) const { Write("mode", mode + "\n"); }

private:
    std::string path_;
};

}  // namespace slabkit::testing
