// TInstallForm "一键还原": installs every file of one local folder (such as a dated
// backup folder) onto the tablet.
#pragma once

#include "shell/gui/apk_dialog_form.h"

namespace slabkit {

class TInstallForm : public TApkFolderForm {
    Q_OBJECT
  public:
    explicit TInstallForm(TApkDialogServices services, QWidget* parent = nullptr);

    QLabel* Label31 = nullptr;  // the working label
};

}  // namespace slabkit
