// slabkit-cli flash [--no-verify] PACKAGE: the pre-flash check and the flash job,
// headless, on the attached (or simulated) tablet; every written block is read back and
// compared unless --no-verify. The package is looked at first (missing, a folder,
// unreadable, empty, of no known type), then the tablet's state as `info` tells it
// (absent, no USB access, unusable over adb, in mask ROM: `revive` is the way), before
// anything reaches the tablet.
// slabkit-cli revive [--no-verify] PACKAGE: the same for a tablet in mask ROM: the
// package's own loader file goes to its boot ROM first (a package whose loader file
// cannot do it is refused before anything is sent), then the package is flashed through
// the loader that came up. A tablet already in its loader or in Android is flashed as
// `flash` does.
// Progress goes to stderr (cli_progress.h); a failure prints its message and the
// reason (partition, LBA...) and where the flash log is, and exits with 1; Ctrl-C stops the flash
// at its next stop point (exit 130), and the unpacked image goes with it. A flash that
// ended before the stop took effect reports its own result: a signal after the last
// block does not turn a finished flash into a stopped one.
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "device/adb_lib.h"
#include "device/loader/usb_lib.h"
#include "flash/flash_session.h"
#include "flash/flash_texts.h"
#include "flash/image_check.h"
#include "shell/cli/cli.h"
#include "shell/cli/cli_adb.h"
#include "shell/cli/cli_device_state.h"
#include "shell/cli/cli_input_file.h"
#include "shell/cli/cli_interrupt.h"
#include "shell/cli/cli_progress.h"
#include "shell/cli/cli_texts.h"

namespace slabkit::cli {

namespace {

// Why the tablet cannot be flashed now (revived, with `revive`); empty when it is in
// Android (over adb) or in its loader (or, to revive, in mask ROM).
std::string TabletProblem(TUSBLib& usb, bool revive) {
    const std::string adbProblem = StartAdb();
    const std::string serial =
        adbProblem.empty() ? TADBLib(AdbRunnerWaitingForEnd()).GetDeviceSerial() : "";
    TUSBDeviceList list;
    usb.EnumerateUsbDevices(list);
    switch (ProbeDeviceState(usb, list, serial).kind) {
        case StateKind::Normal:
        case StateKind::Loader:
            return std::string();
        case StateKind::NeedsAccess:
            return texts::kNeedsAccess;
        case StateKind::MaskRom:
            if (revive) return std::string();
            return std::string(flash_texts::kMaskRomTablet) + "\n" + texts::kUseRevive;
        case StateKind::Absent:
            break;
    }
    // Without adb a tablet in Android cannot be seen, nor asked for its loader.
    if (!adbProblem.empty()) return adbProblem;
    return NoTabletMessage(flash_texts::kNoDevice);
}

}  // namespace

int RunFlashSession(const Invocation& call, bool revive) {
    const std::string& package = call.operands[0];
    if (const std::string problem = FirmwareFileProblem(package); !problem.empty())
        return Fail(problem);
    // The bus is chosen once (the simulator's when --simulator named one): a flash sends
    // tens of thousands of commands, and none of them needs to look for it again.
    TUSBLib usb(CurrentUsbBus(), DefaultSleeper());
    if (const std::string problem = TabletProblem(usb, revive); !problem.empty())
        return Fail(problem);

    TProgressLine progress;
    std::string error;
    std::string logPath;
    bool succeeded = false;
    uint64_t total = 0;  // bytes the job sends, for the speed and the time left
    // A signal asks the session to stop; it ends at its next stop point. The handlers are
    // in place before the session starts, so a signal that comes as soon as it runs stops
    // it too; one that comes during the start is passed on after it. They stay until the
    // result is printed: a signal after the last block neither stops nor kills a flash
    // that has finished.
    std::mutex sessionMutex;
    TFlashSession* running = nullptr;
    std::optional<TInterruptWatch> stopper;
    stopper.emplace([&] {
        std::lock_guard lock(sessionMutex);
        if (running != nullptr) running->RequestStop();
    });
    {
        // Events run inline on the session's thread; this thread only waits.
        TFlashSession session(usb, InlineExecutor());
        session.Verify = !call.Has("--no-verify");
        session.Revive = revive;
        logPath = session.LogPath;
        session.OnStatusText = [&](const std::string& text) { progress.Stage(text); };

        session.OnImageReady = [&](const std::string& image) {
            if (image != package) progress.Note("image: " + Printable(image));
        };
        session.OnImageChecked = [&](std::shared_ptr<const FCheckedImage> image) {
            total = image->check.plan.total;
            for (const std::string& note : ImageNotes(image->check)) progress.Note(Printable(note));
        };
        session.OnCheckError = [&](const std::string& message, const std::string& detail) {
            error = detail.empty() ? message : message + " (" + Printable(detail) + ")";
        };
        session.OnFlashProgress = [&](int percent, const std::string& text) {
            if (total == 0) {
                progress.Stage(text);
                return;
            }
            progress.Update(text, total * static_cast<uint64_t>(percent < 0 ? 0 : percent) / 100,
                            total);
        };
        session.OnFlashDone = [&](const FFlashResult& result) {
            succeeded = result.success;
            if (!result.success) error = Printable(result.Describe());
        };
        {
            std::lock_guard lock(sessionMutex);
            session.Start(package);
            running = &session;
            if (stopper->Signal() != 0) session.RequestStop();
        }
        session.Join();
        {
            std::lock_guard lock(sessionMutex);
            running = nullptr;
        }
        // The job's result, not the signal's: a flash that finished stays finished.
        if (stopper->Signal() != 0 && !succeeded) {
            progress.End();
            Fail(error.empty() ? std::string(flash_texts::kFlashStopped) : error);
            return stopper->ExitCode(kExitFailed);
        }
    }
    progress.End();
    if (!succeeded) {
        Fail(error.empty() ? std::string("flash ended without a result") : error);
        std::fprintf(stderr, "flash log: %s\n", Printable(logPath).c_str());
        return kExitFailed;
    }
    // The flash is finished: a signal from here to the exit must neither kill the
    // command nor lose its result.
    stopper->IgnoreFromNowOn();
    stopper.reset();
    std::printf("%s\n", flash_texts::kFlashSucceeded);
    std::fflush(stdout);
    return 0;
}

int RunFlash(const Invocation& call) { return RunFlashSession(call, false); }

int RunRevive(const Invocation& call) { return RunFlashSession(call, true); }

}  // namespace slabkit::cli
