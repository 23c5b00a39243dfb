// Saves a picture of every page of the main window (navigation items selected one by
// one) without a display: the window is drawn on the offscreen platform with no
// device access. Usage: slabkit-page-gallery OUT_DIR
#include <QApplication>
#include <QDir>

#include "shell/gui/main_window.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: slabkit-page-gallery OUT_DIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    slabkit::TMainFormServices services;
    services.watchDevices = false;
    services.device.enumerateUsb = [] { return std::vector<slabkit::TUsbPresence>{}; };
    services.runCommand = [](const std::string&) {};
    services.runElevated = [](const std::string&, const std::vector<std::string>&) {};
    services.openUrl = [](const std::string&) {};
    slabkit::TMainForm window(std::move(services));
    window.show();
    QApplication::processEvents();
    const struct {
        int tag;
        const char* name;
    } pages[] = {{0, "10-device"},
                 {1, "20-flash"},
                 {2, "30-firmware-catalog"},
                 {21, "31-software-catalog"},
                 {22, "32-game-catalog"},
                 {3, "40-downloads"},
                 {4, "50-tools"},
                 {5, "90-promotion"}};
    for (const auto& page : pages) {
        window.ClickGroupButton(page.tag);
        QApplication::processEvents();
        window.grab().save(out + "/" + page.name + ".png", "PNG");
    }
    return 0;
}
