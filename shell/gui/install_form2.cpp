/*
 * Builds the multi-file install dialog on the APK dialog base by adding a path label and a count
 * line to its centre. The browse button puts the picked files into the model's selection, and
 * ShowSelection shows that selection back. InstallApkFile uses the same model without the picker:
 * it selects one path and starts before the dialog is shown.
 */
#include "shell/gui/install_form2.h"

#include <QDir>

#include "apk/apk_texts.h"
#include "shell/gui/ui_font.h"
#include "shell/gui/ui_text.h"

namespace slabkit {

namespace {

// The picker's filter from the system's "description|pattern" form.
QString PickerFilter(const char* filter) {
    // Keeps only the text before the first '|'. For "A|B" the result is "A"; a filter with no '|'
    // comes back whole.
    return QString::fromUtf8(filter).section(QLatin1Char('|'), 0, 0);
}
}  // namespace

TInstallForm2::TInstallForm2(TApkDialogServices services, QWidget* parent)
    : TApkDialogForm(ApkDialogKind::InstallFiles, std::move(services), apk_texts::kInstallChoose,
                     apk_texts::kInstallNote, "APKChooseInstall", parent) {
    lbl_Install_Status = WorkingLabel;
    lbl_Install_Path_2 = new TROMPathLabel(Centre());
    lbl_Install_Path_2->move(120, 80);
    lbl_Install_Path_2->SetCaption(QString::fromUtf8(apk_texts::kInstallPathInitial));
    ApplyUiFont(lbl_Install_Path_2);
    // The button sits 9 pixels to the right of the path label's right edge, so it follows that
    // label's width.
    TovixBrowseButton2->move(lbl_Install_Path_2->geometry().right() + 9, 80);
    Label3 = new QLabel(Centre());
    Label3->setAttribute(Qt::WA_TranslucentBackground);
    Label3->setGeometry(120, 130, 450, 22);
    ApplyUiFont(Label3);
    SetFontLook(Label3, 12, QColor(0x31, 0x7F, 0xB4));
    AddInputControl(lbl_Install_Path_2);
    AddInputControl(Label3);
}

void TInstallForm2::ShowSelection() {
    const auto& selection = Model().Selection();
    if (!selection.empty()) lbl_Install_Path_2->SetCaption(U(selection.front()));
    Label3->setText(U(Model().ChosenCountText()));
}

void TInstallForm2::TovixBrowseButton2Click() {
    // The picker opens in the install folder, which this dialog reads and writes back.
    const QString folder = U(Model().ChosenFolder());
    const QStringList chosen = ChooseFiles(PickerFilter(apk_texts::kInstallFileFilter),
                                           QDir(folder).exists() ? folder : QString());
    // A cancelled picker leaves the previous selection and its labels unchanged.
    if (chosen.isEmpty()) return;
    std::vector<std::string> files;
    for (const QString& file : chosen) files.push_back(file.toStdString());
    Model().SetSelection(std::move(files));
    ShowSelection();
}

int TInstallForm2::InstallApkFile(const std::string& path) {
    // The selection is set and shown before BtnOKClick, so the start works on this one file; exec
    // then blocks until the user closes the dialog.
    Model().SetSelection({path});
    ShowSelection();
    BtnOKClick();
    return exec();
}

}  // namespace slabkit
