// TInstallForm2 "安装游戏及应用": installs the packages the user picks (several at
// once); also the entry through which a finished package download is installed.
#pragma once

#include "shell/gui/apk_dialog_form.h"

namespace slabkit {

class TInstallForm2 : public TApkDialogForm {
    Q_OBJECT
  public:
    explicit TInstallForm2(TApkDialogServices services, QWidget* parent = nullptr);

    // Selects `path` (the path field shows it), starts at once, then shows the dialog
    // modally; returns when the user closes it.
    int InstallApkFile(const std::string& path);
    // Opens the file picker; the chosen files replace the selection.
    void TovixBrowseButton2Click() override;

    TROMPathLabel* lbl_Install_Path_2 = nullptr;
    QLabel* Label3 = nullptr;              // "您一共选择了%d个安卓应用…"
    QLabel* lbl_Install_Status = nullptr;  // the working label

  private:
    void ShowSelection();
};

}  // namespace slabkit
