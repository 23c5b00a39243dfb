// TFlashROMThread: the flash job. Takes the image the pre-flash check opened and checked
// (or opens and checks RomFile itself), checks that the package was built for the
// tablet's chip and that it fits the loader's storage, formats the tablet's storage
// (following the loader's progress), waits for the loader, writes the image from the
// checked descriptor (TImageWriter; every block read back unless Verify is off) and
// restarts the tablet. Formatting wipes the tablet, so everything that can be found wrong
// is looked for before it; any failure after the format began says that the tablet's
// firmware is erased (FFlashResult::erased, kFirmwareErased) and leaves it in its loader.
//
// OnFlashProgress (percent, text) comes with every stage text and before a block
// ("正在写入" + partition + "分区"; with Verify then "正在校验" + partition + "分区", the
// percentage counting again from 0) whose text or percentage differs from the block
// before's: a large image has hundreds of thousands of blocks, and the same text with the
// same percentage tells nothing new. The percentage shown with a block's text is the one
// computed for the block before. OnFlashDone comes once at the end and says whether the
// firmware was written: a job that wrote nothing, lost the loader or had a block refused
// reports failure with its text, never the success text, and with the reason (partition,
// LBA, what happened, the transfer error) in `detail` for the trace and the log. A
// tablet that leaves the bus ends the job at once with a text naming the partition.
//
// A stop is honoured in every wait (format polls, the loader wait, a write waiting for
// its status) and between blocks; the tablet is then left in its loader, never
// restarted half written, so the next flash finds it there.
//
// Thread rules: as TCheckDeviceStatusThread (events through the Executor, in order).
#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

#include "device/loader/rk_chip.h"
#include "flash/image_check.h"
#include "foundation/executor.h"
#include "foundation/sleeper.h"

namespace slabkit {

class TUSBLib;

struct FFlashResult {
    bool success = false;
    std::string text;     // the success text, or what went wrong (shown to the user)
    std::string detail;   // why it failed, in words: partition, LBA, file position...
    bool erased = false;  // it failed after the format began: the tablet must be flashed

    // text, then the detail in brackets when there is one.
    std::string Describe() const { return detail.empty() ? text : text + " (" + detail + ")"; }
};

// The refusal of a package built for another chip than the tablet's: names the package's
// chip (its code when the table does not know it) and, when the package's chip is one
// this program flashes, the tablet's.
std::string ChipMismatchText(uint32_t packageCode, RkChipFamily tablet);

class TFlashROMThread {
  public:
    static constexpr int kLoaderTries = 181;
    static constexpr int kTryPauseMs = 1000;

    // `usb` must outlive the job.
    TFlashROMThread(TUSBLib& usb, Executor executor, Sleeper& sleeper = DefaultSleeper());
    ~TFlashROMThread();
    TFlashROMThread(const TFlashROMThread&) = delete;
    TFlashROMThread& operator=(const TFlashROMThread&) = delete;

    std::string RomFile;  // the image path
    // The image as the pre-flash check opened and checked it; when null, the job opens
    // and checks RomFile.
    std::shared_ptr<const FCheckedImage> Image;
    bool Verify = true;  // read every written block back and compare it
    int Percent = 0;     // last computed percentage; touched by the job's thread only
    std::function<void(int percent, const std::string& text)> OnFlashProgress;
    std::function<void(const FFlashResult& result)> OnFlashDone;

    void Start();
    void RequestStop();
    void Join();
    // The job itself, on the calling thread.
    void Execute(std::stop_token stop);

  private:
    void Report(const std::string& text);
    void ReportBlock(const char* prefix, const std::string& partition, const char* suffix);
    FFlashResult Flash(std::stop_token stop);

    TUSBLib& usb_;
    Executor executor_;
    Sleeper& sleeper_;
    std::jthread thread_;
    // The last block report: its text's pieces, the text and its percentage.
    const char* blockPrefix_ = nullptr;
    std::string blockPartition_;
    std::string blockText_;
    int blockPercent_ = -1;
};

}  // namespace slabkit
