// TFlashLog: the plain-text record of one flash, appended to flash.log in the program's
// data folder (foundation/folders.h: beside a portable program, $XDG_DATA_HOME/slabkit/
// for an installed one) when the flash ends, so a user asking for help can send it.
// A record:
//
//   ==== flash 2024-05-01 10:11:12 ====
//   package: /home/me/rom.zip
//   verify: yes
//   image: /tmp/Tovix-Ab12Cd/update.img (268435456 bytes)
//   +0.0 s  文件解压中……
//   +3.2 s  正在写入system分区          (one line per stage, not per block)
//   failure: <the text shown> (partition 'system', LBA 0x00012000: ... [bulk IN:
//   LIBUSB_ERROR_NO_DEVICE]) result: failed after 12.3 s
//
// Only the first failure is kept: later ones follow from it. The record is written with
// one append, so records of two programs flashing at once do not interleave; a log that
// has grown past kRotateBytes is moved aside to "flash.log.1" first.
//
// Thread rules: one thread fills a record (the flash session's); Append from that thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace slabkit {

// The data folder + "flash.log".
std::string FlashLogPath();

class TFlashLog {
  public:
    static constexpr uint64_t kRotateBytes = 1024 * 1024;

    explicit TFlashLog(std::string path = FlashLogPath());

    void Begin(const std::string& package, bool verify);
    void ImageReady(const std::string& imagePath);
    // A line about the image (its chip, an entry not written...).
    void Note(const std::string& text);
    // A stage text; the same text again (the next block of a partition) adds nothing.
    void Stage(const std::string& text);
    void Failure(const std::string& text, const std::string& detail);
    void Result(bool success);

    // Appends the record; false (and a trace line) when the file cannot be written.
    bool Append();
    const std::string& Path() const { return path_; }
    const std::string& Record() const { return record_; }

  private:
    std::string Elapsed() const;

    std::string path_;
    std::string record_;
    std::string lastStage_;
    bool failed_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace slabkit
