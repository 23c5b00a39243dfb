// TBackupForm "一键备份": copies the tablet's installed packages into a new dated
// folder under the chosen backup folder.
#pragma once

#include "shell/gui/apk_dialog_form.h"

namespace slabkit {

class TBackupForm : public TApkFolderForm {
    Q_OBJECT
  public:
    explicit TBackupForm(TApkDialogServices services, QWidget* parent = nullptr);

    QLabel* Label31 = nullptr;  // the working label
};

}  // namespace slabkit
