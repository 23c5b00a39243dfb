// slabkit-cli flash [--verify] PACKAGE: the pre-flash check and the flash job,
// headless, on the attached (or simulated) tablet, with a progress bar on a terminal.
// --verify reads every written block back and compares it. A failure prints its
// message, the reason (partition, LBA...) and where the flash log is, and exits with 1;
// Ctrl-C stops the flash at its next stop point, and the unpacked image goes with it.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "flash/flash_session.h"
#include "flash/flash_texts.h"
#include "flash/loader/usb_lib.h"
#include "shell/cli/cli.h"
#include "shell/cli/cli_interrupt.h"

namespace slabkit::cli {

namespace {

// One status line: redrawn in place on a terminal, one line per new text otherwise.
class ProgressLine {
public:
    ProgressLine() : terminal_(::isatty(STDOUT_FILENO) == 1) {}

    void Show(int percent, const std::string& text) {
        if (terminal_) {
            constexpr int kWidth = 30;
            int filled = percent < 0 ? 0 : percent * kWidth / 100;
            std::string bar(size_t(filled), '#');
            bar.resize(kWidth, '-');
            if (percent < 0) {
                std::printf("\r\033[K%s", text.c_str());
            } else {
                std::printf("\r\033[K[%s] %3d%% %s", bar.c_str(), percent, text.c_str());
            }
            std::fflush(stdout);
            open_ = true;
            return;
        }
        if (text == lastText_) return;  // one line per partition, not per block
        lastText_ = text;
        if (percent < 0) {
            std::printf("%s\n", text.c_str());
        } else {
            std::printf("[%3d%%] %s\n", percent, text.c_str());
        }
        std::fflush(stdout);
    }
    void End() {
        if (open_) std::printf("\n");
        open_ = false;
    }

private:
    bool terminal_;
    bool open_ = false;
    std::string lastText_;
};

}  // namespace

int RunFlash(const Args& args) {
    std::string package;
    bool verify = false;
    for (const std::string& arg : args) {
        if (arg == "--verify") {
            verify = true;
        } else if (arg.rfind("--", 0) == 0 || !package.empty()) {
            return Fail("usage: slabkit-cli flash [--verify] PACKAGE");
        } else {
            package = arg;
        }
    }
    if (package.empty()) return Fail("usage: slabkit-cli flash [--verify] PACKAGE");
    // The bus is chosen once (the simulator's when --simulator named one): a flash sends
    // tens of thousands of commands, and none of them needs to look for it again.
    TUSBLib usb(CurrentUsbBus(), DefaultSleeper());
    ProgressLine line;
    std::string error;
    std::string logPath;
    bool succeeded = false;
    {
        // Events run inline on the session's thread; this thread only waits.
        TFlashSession session(usb, InlineExecutor());
        session.Verify = verify;
        logPath = session.LogPath;
        session.OnStatusText = [&](const std::string& text) { line.Show(-1, text); };
        session.OnImageReady = [&](const std::string& image) {
            if (image != package) {
                line.End();
                std::printf("image: %s\n", Printable(image).c_str());
            }
        };
        session.OnCheckError = [&](const std::string& message, const std::string& detail) {
            error = detail.empty() ? message : message + " (" + Printable(detail) + ")";
        };
        session.OnFlashProgress = [&](int percent, const std::string& text) { line.Show(percent, text); };
        session.OnFlashDone = [&](const FFlashResult& result) {
            succeeded = result.success;
            if (!result.success) error = Printable(result.Describe());
        };
        session.Start(package);
        TInterruptWatch interrupt([&session] { session.RequestStop(); });
        session.Join();
    }
    line.End();
    if (!succeeded) {
        Fail(error.empty() ? std::string("flash ended without a result") : error);
        std::fprintf(stderr, "flash log: %s\n", Printable(logPath).c_str());
        return 1;
    }
    std::printf("%s\n", flash_texts::kFlashSucceeded);
    return 0;
}

}  // namespace slabkit::cli
