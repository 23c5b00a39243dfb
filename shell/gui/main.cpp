// The window program: one instance per user; a second start hands its first argument
// to the running window and ends without a window.
//
// `slabkit --register-handler` makes this program the user's handler of slabkit:
// links (see shell/core/url_handler.h) and ends, without a window.
#include <unistd.h>

#include <QApplication>
#include <climits>
#include <cstdio>
#include <cstring>

#include "flash/scratch_folder.h"
#include "foundation/folders.h"
#include "foundation/locale_setup.h"
#include "shell/core/url_handler.h"
#include "shell/core/window_startup.h"
#include "shell/gui/main_window.h"
#include "shell/gui/single_instance.h"

namespace {

int RegisterHandler() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return 1;
    const auto result =
        slabkit::RegisterUrlHandler(slabkit::ProgramFolders(), std::string(path, size_t(n)));
    for (const std::string& line : result.lines) std::printf("%s\n", line.c_str());
    return result.ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace slabkit;
    if (argc == 2 && std::strcmp(argv[1], "--register-handler") == 0) return RegisterHandler();
    const std::string firstArgument = argc > 1 ? argv[1] : "";
    // The catalog pages' browser engine shares the application's OpenGL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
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
