// The window program: one instance per user; a second start hands its first argument
// to the running window and ends without a window.
#include <QApplication>

#include "flash/scratch_folder.h"
#include "foundation/locale_setup.h"
#include "shell/core/window_startup.h"
#include "shell/gui/main_window.h"
#include "shell/gui/single_instance.h"

int main(int argc, char** argv) {
    using namespace slabkit;
    const std::string firstArgument = argc > 1 ? argv[1] : "";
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
        QObject::connect(&instance, &TSingleInstance::ArgumentReceived, &window,
                         [&window](const std::string& text) { window.HandleLink(text); });
        window.show();
        result = app.exec();
    }
    instance.Release();
    (void)result;
    return 0;
}
