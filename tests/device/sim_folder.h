// A fresh simulator state folder per test, removed afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "support/counting_sleeper.h"
#include "support/temp_folder.h"

namespace slabkit::testing {

class SimFolder {
  public:
    // The folder without a trailing "/", as the simulator variable takes it.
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
    TempFolder folder_;
    const std::string path_ = folder_.Path().substr(0, folder_.Path().size() - 1);
};

}  // namespace slabkit::testing
