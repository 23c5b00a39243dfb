// The restore dialog's own overhead per package: TInstallForm installs a folder of
// small packages through the simulator's fake adb, on the offscreen platform, the
// way the window does (worker thread, events queued to the UI thread, repaints).
//
//   apk_dialog_bench STATE_DIR PACKAGE_DIR
//
// Every adb call is timed where the worker makes it; the dialog's overhead is the
// wall time from "开始" to the done state minus the time spent inside adb, divided by
// the number of packages. Prints one "key value" line per measure.
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "foundation/UGlobal.h"
#include "foundation/command_runner.h"
#include "foundation/thread_owner.h"
#include "shell/gui/install_form.h"

using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: apk_dialog_bench STATE_DIR PACKAGE_DIR\n");
        return 2;
    }
    setenv("SLABKIT_SIMULATOR", argv[1], 1);
    const std::string packages = argv[2];
    // Settings and the APK folder stay in the bench's program folder (next to
    // PACKAGE_DIR), whose simulator/ holds the fake adb.
    const std::string scratch = packages + "/../program/";
    slabkit::ForceDirectories(scratch);
    slabkit::SetProgramFolderOverride(scratch);
    setenv("XDG_DOCUMENTS_DIR", (scratch + "documents").c_str(), 1);

    std::mutex mutex;
    Clock::duration inAdb{};
    int calls = 0;
    slabkit::TThreadOwner threads;
    slabkit::TApkDialogServices services;
    services.threads = &threads;
    services.run = [&](const slabkit::Command& command, std::stop_token stop) {
        const auto start = Clock::now();
        std::string output = slabkit::RunCommand(command, true, stop);
        std::lock_guard lock(mutex);
        inAdb += Clock::now() - start;
        ++calls;
        return output;
    };
    Clock::time_point started, ended;
    slabkit::TInstallForm* dialog = nullptr;
    // The window's road for worker events (queued onto the UI thread); the end is
    // noticed right after the event that brings the done state, without polling.
    services.executor = [&](slabkit::Task task) {
        QMetaObject::invokeMethod(
            &app,
            [&, task = std::move(task)] {
                task();
                if (dialog && dialog->Model().DialogState() == slabkit::TApkDialogModel::kDone &&
                    ended == Clock::time_point()) {
                    ended = Clock::now();
                    app.quit();
                }
            },
            Qt::QueuedConnection);
    };
    slabkit::TInstallForm form(services);
    dialog = &form;
    form.show();
    form.Model().SetChosenFolder(packages);
    QApplication::processEvents();
    QTimer::singleShot(0, [&] {
        started = Clock::now();
        form.BtnOKClick();
    });
    app.exec();
    threads.StopAndJoin();

    const double total = std::chrono::duration<double>(ended - started).count();
    const double adb = std::chrono::duration<double>(inAdb).count();
    const int failed = form.Model().FailedCount();
    std::printf("packages %d\n", calls);
    std::printf("failed %d\n", failed);
    std::printf("total_s %.3f\n", total);
    std::printf("adb_s %.3f\n", adb);
    std::printf("overhead_ms_per_package %.3f\n", (total - adb) * 1000.0 / (calls ? calls : 1));
    return failed == 0 && calls > 0 ? 0 : 1;
}
