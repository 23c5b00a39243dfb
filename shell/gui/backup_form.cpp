/*
 * Builds the backup dialog from the folder family with the backup texts, picture and picker title.
 */
#include "shell/gui/backup_form.h"

#include "apk/apk_texts.h"

namespace slabkit {

TBackupForm::TBackupForm(TApkDialogServices services, QWidget* parent)
    : TApkFolderForm(ApkDialogKind::Backup, std::move(services), apk_texts::kBackupChoose,
                     apk_texts::kBackupNote, "APKChooseBackup", apk_texts::kBackupFolderDialogTitle,
                     parent) {
    // Label31 points at the same label as WorkingLabel.
    Label31 = WorkingLabel;
}

}  // namespace slabkit
