// TFlashPage: the one-click flash page ("一键刷机", the page with tag 20) and the loader
// page's restart button. The user picks a package with OpenDialog2, may ask for the
// written blocks to be read back ("写入后校验", remembered in set.ini), and presses
// start: the page checks for exactly one tablet and runs one TFlashSession (the same
// object slabkit-cli drives), whose events move the status text and the progress bar.
//
// Views (ShowFlashView): 1 choose, 2 progress, 3 finished. FFlashState 1 means ready, 2
// a check or flash running; a start while 2 is ignored. Every session ends in a usable
// view: a check error comes back as WM_FLASHCHECKERROR (message box, view 1); a failed
// flash shows its text and the flash log's place in a message box and returns to view
// 1; a finished flash shows view 3.
//
// FRomFile keeps the package the user chose: the image unpacked from it lives only as
// long as its session (FImageFile), so the next flash of the same package unpacks again.
//
// The entry for other pages (a finished firmware download): FlashPackage(path) sets the
// path and presses start, exactly as the user would; it returns false, doing nothing,
// while a flash runs. The mask ROM page's "救砖" uses RevivePackage(path) the same way:
// the session revives the tablet (TFlashSession::Revive) before it flashes, the progress
// bar showing the loader file's way to the boot ROM first.
//
// Thread rules: user-interface thread only. Session events arrive through the window's
// executor; the device count and the loader restart run on the page's own threads.
// Destruction stops a running session and waits for it (a few seconds at most), leaving
// a tablet that was being written in its loader.
#pragma once

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "controls/gui/tovix_buttons.h"
#include "controls/gui/tovix_panels.h"
#include "flash/flash_rom_thread.h"
#include "foundation/executor.h"
#include "foundation/sleeper.h"
#include "foundation/thread_owner.h"

namespace slabkit {

class TFlashSession;
class TUSBLib;

// What the page uses from outside; the main window fills it, tests replace parts.
struct TFlashPageServices {
    Executor executor;  // onto the UI thread; required
    // Posts WM_FLASHCHECKERROR with the text to the window; required.
    std::function<void(const std::string& text)> postCheckError;
    // adb's device count (TADBLib::CountDevices when empty); runs on a page thread.
    std::function<int()> countDevices;
    // The open dialog (OpenDialog2 when empty): returns the chosen file, or empty.
    std::function<QString(QWidget* parent, const QString& title, const QString& filter,
                          const QString& folder)>
        chooseFile;
    TUSBLib* usb = nullptr;      // the loader transport; the current bus when null
    Sleeper* sleeper = nullptr;  // counted waits; real time when null
    std::string logPath;         // the flash log; the user's when empty
};

// "安卓固件包(*.img;*.zip;*.rar)|*.img;*.zip;*.rar" as a Qt name filter:
// "安卓固件包(*.img;*.zip;*.rar) (*.img *.zip *.rar)".
QString QtNameFilter(const char* dialogFilter);

class TFlashPage : public QObject {
    Q_OBJECT
  public:
    // Builds the page's controls on `page` (852 x 454).
    TFlashPage(TTovixPanel* page, TFlashPageServices services, QObject* parent = nullptr);
    ~TFlashPage() override;

    void ShowFlashView(int view);
    // Choose a file (also ROMPathLabel1's click).
    void TovixBrowseButton1Click();
    // Start (bound to TovixStartFlashROMButton1).
    void TovixNextButton1Click();
    // WM_FLASHCHECKERROR.
    void WMFlashCheckError(const std::string& text);
    // The connection counter's time-out: ends a running check's wait for the tablet.
    void StopCheck();
    // The loader page's restart button: the loader restarts the tablet.
    void TovixRestartButton1Click();
    // Sets `path` as the package and presses start; false while a flash runs.
    bool FlashPackage(const std::string& path);
    // The same, for a tablet in mask ROM: the package's loader file goes to its boot ROM
    // first, then the package is flashed.
    bool RevivePackage(const std::string& path);
    // Stops a running session and waits for it (window destruction).
    void Shutdown();

    // Set-up steps the window runs: fonts (ApplyFonts), positions that depend on the
    // window's width (LayoutControls), pictures, the warning text (LoadSkinImages).
    void ApplyFonts();
    void LayoutControls(int windowWidth);
    void SetWarningText(const QString& text);

    // ---- State ----
    std::string FRomFile;    // the chosen package
    std::string FImageFile;  // the image of the running session (valid while it runs)
    int FFlashState = 1;
    bool FStatusThread = false;  // the pre-flash check of the session is running
    int FView = 1;
    int RestartsRequested = 0;  // loader restarts started (diagnostics and tests)

    // ---- Components ----
    TTovixPanel* Panel_ROM_Flash = nullptr;
    QLabel* Image4 = nullptr;
    QLabel* Image5 = nullptr;
    TROMPathLabel* ROMPathLabel1 = nullptr;
    TTovixBrowseButton* TovixBrowseButton1 = nullptr;
    QLabel* Label16 = nullptr;
    QCheckBox* VerifyCheckBox = nullptr;
    QLabel* Label17 = nullptr;
    TTovixStartFlashROMButton* TovixStartFlashROMButton1 = nullptr;
    QLabel* Label13 = nullptr;
    TTovixProgress* ProgressBar1 = nullptr;
    QLabel* Image8 = nullptr;
    QLabel* Image9 = nullptr;
    QLabel* Label15 = nullptr;
    TTovixBottomPanel* TovixBottomPanel5 = nullptr;
    QLabel* Label18 = nullptr;
    QLabel* Label19 = nullptr;
    QFileDialog* OpenDialog2 = nullptr;

  signals:
    // A session ended (after the page returned to a usable view).
    void FlashEnded(bool success);

  private:
    void Build();
    // Asks adb for the device count (the monitor's found tablet when adb lists none),
    // then starts a session unless it refuses.
    void StartSession(bool revive);
    void StartCounted(int devices, bool revive);
    void BeginSession(bool revive);
    void OnFlashDone(const FFlashResult& result);
    bool eventFilter(QObject* watched, QEvent* event) override;
    TUSBLib& Usb();

    TFlashPageServices services_;
    std::unique_ptr<TUSBLib> ownUsb_;
    std::unique_ptr<TFlashSession> session_;
    bool counting_ = false;  // a start is asking adb for the device count
    TThreadOwner threads_;
};

}  // namespace slabkit
