/*
 * Builds the restore dialog as a folder form of kind Restore, with its restore texts and settings
 * key, and exposes its working label as Label31.
 */
#include "shell/gui/install_form.h"

#include "apk/apk_texts.h"

namespace slabkit {

TInstallForm::TInstallForm(TApkDialogServices services, QWidget* parent)
    : TApkFolderForm(ApkDialogKind::Restore, std::move(services), apk_texts::kRestoreChoose,
                     apk_texts::kInstallNote, "APKChooseRestore",
                     apk_texts::kRestoreFolderDialogTitle, parent) {
    Label31 = WorkingLabel;
}

}  // namespace slabkit
