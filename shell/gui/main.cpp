// The window program: one instance per user; a second start hands its link to the
// running window and ends without a window. --help and --version need no display.
//
// `slabkit --register-handler` makes this program the user's handler of slabkit:
// links (see shell/core/url_handler.h) and ends, without a window.
#include <unistd.h>

#include <QApplication>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "flash/scratch_folder.h"
#include "foundation/folders.h"
#include "foundation/locale_setup.h"
#include "shell/core/url_handler.h"
#include "shell/core/window_command_line.h"
#include "shell/core/window_startup.h"
#include "shell/gui/main_window.h"
#include "shell/gui/single_instance.h"

namespace {

QtMessageHandler qtHandler = nullptr;

// Qt ends the program with a fatal message when the window system cannot start (no
// display, or one that does not answer); say so plainly and exit 1 instead of aborting.
void FatalStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        if (qtHandler) qtHandler(type, context, message);
        return;
    }
    const std::string reason = message.section('\n', 0, 0).toStdString();
    std::fputs(slabkit::NoDisplayText(reason).c_str(), stderr);
    std::_Exit(1);
}

std::vector<std::string> Words(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

int RegisterHandler() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return 1;
    const auto result =
        slabkit::RegisterUrlHandler(slabkit::ProgramFolders(), std::string(path, size_t(n)));
    for (const std::string& line : result.lines) std::printf("%s\n", line.c_str());
    return result.ok ? 0 : 1;
}

// Help, version, the handler registration or a usage error; -1 when the window is to
// be shown.
int Answer(const slabkit::FWindowCommandLine& line) {
    using Action = slabkit::FWindowCommandLine::Action;
    switch (line.action) {
        case Action::Help:
            std::fputs(slabkit::WindowHelpText().c_str(), stdout);
            return 0;
        case Action::Version:
            std::fputs(slabkit::WindowVersionText().c_str(), stdout);
            return 0;
        case Action::RegisterHandler:
            return RegisterHandler();
        case Action::UsageError:
            std::fprintf(stderr,
                         "slabkit: %s\nusage: slabkit [OPTIONS] [LINK]  (see slabkit --help)\n",
                         line.error.c_str());
            return 2;
        case Action::Run:
            break;
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace slabkit;
    if (const int answered = Answer(EarlyWindowCommandLine(Words(argc, argv))); answered >= 0)
        return answered;
    qtHandler = qInstallMessageHandler(FatalStartMessage);
    // The catalog pages' browser engine shares the application's OpenGL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);  // takes Qt's own options out of argv
    qInstallMessageHandler(qtHandler);
    const FWindowCommandLine line = ParseWindowCommandLine(Words(argc, argv));
    if (const int answered = Answer(line); answered >= 0) return answered;
    const std::string firstArgument = line.link;
    SetLocaleFromEnvironment();  // after Qt's own locale set-up, which it adjusts
    RemoveAbandonedScratchFolders();
    TSingleInstance instance;
    if (!instance.Acquire()) {
        instance.HandOff(firstArgument);  // only arguments longer than 10 bytes go
        return 0;
    }
    instance.Listen();
    int result = 0;
    {
        TMainFormServices services;
        services.firstArgument = firstArgument;
        TMainForm window(std::move(services));
        window.ListenForHandOffs(instance);
        window.show();
        result = app.exec();
    }
    instance.Release();
    (void)result;
    return 0;
}
