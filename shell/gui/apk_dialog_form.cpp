// The frame of the APK dialogs: layout, the three states, fonts, outline and dragging.
#include "shell/gui/apk_dialog_form.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMouseEvent>
#include <QWindow>
#include <algorithm>

#include "apk/apk_texts.h"
#include "controls/gui/skin_painter.h"
#include "foundation/UGlobal.h"
#include "shell/gui/ui_font.h"
#include "shell/gui/ui_text.h"

namespace slabkit {

namespace {

namespace texts = apk_texts;

// The frame is fixed at 600 x 400. Titles and bottom bars take their heights from this, and the
// centre panel gets what is left.
constexpr int kWidth = 600;
constexpr int kHeight = 400;
constexpr int kTitleHeight = 40;
constexpr int kBottomHeight = 63;
constexpr int kCentreHeight = kHeight - kTitleHeight - kBottomHeight;  // 297
// Cap on the failed-file list's height. The list scrolls past this.
constexpr int kFailedListMaxHeight = 118;

// Builds a label with a see-through background. It is placed by absolute geometry, as every
// control of the frame is.
QLabel* MakeLabel(QWidget* parent, const QString& text, const QRect& geometry,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* label = new QLabel(text, parent);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setGeometry(geometry);
    label->setAlignment(alignment);
    return label;
}

// A picture label sized to its skin image (a missing image leaves it empty).
QLabel* MakePicture(QWidget* parent, const char* imageName, QPoint at) {
    // Only the position is set before the image loads. Without an image the label keeps its
    // default size and shows nothing.
    auto* picture = new QLabel(parent);
    picture->setAttribute(Qt::WA_TranslucentBackground);
    picture->move(at);
    const QPixmap pixmap = LoadSkinImage(U(imageName));
    if (!pixmap.isNull()) {
        picture->resize(pixmap.size());
        picture->setPixmap(pixmap);
    }
    return picture;
}

}  // namespace

// Each task is posted to the application object as a queued call. It runs on a later turn of the
// UI thread's event loop, even when posted from that thread.
Executor ApplicationExecutor() {
    return
        [](Task task) { QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection); };
}

// Builds the model first, because the titles and texts of the controls come from it. Then it
// builds the three panels and the three groups, and leaves the choose state showing.
TApkDialogForm::TApkDialogForm(ApkDialogKind kind, TApkDialogServices services,
                               const char* chooseText, const char* noteText, const char* imageName,
                               QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), services_(std::move(services)) {
    // An empty executor falls back to the application queue. This way the model always has a way
    // back to the UI thread.
    if (!services_.executor) services_.executor = ApplicationExecutor();
    // The model gets only the hooks it needs. The two pickers stay with the form.
    TApkDialogModel::Hooks hooks;
    hooks.threads = services_.threads;
    hooks.executor = services_.executor;
    hooks.run = services_.run;
    hooks.listApks = services_.listApks;
    hooks.tempFolder = services_.tempFolder;
    hooks.serial = services_.serial;
    model_ = std::make_unique<TApkDialogModel>(kind, std::move(hooks));

    setModal(true);
    setFixedSize(kWidth, kHeight);
    setWindowTitle(U(model_->Title()));
    ApplyUiFont(this);

    // ---- Title, centre and bottom panels ----
    TovixSubTopPanel1 = new TTovixSubTopPanel(this);
    TovixSubTopPanel1->setGeometry(0, 0, kWidth, kTitleHeight);
    TovixSubTopPanel1->SetCaption(U(model_->Title()));
    SetFontLook(TovixSubTopPanel1, 14, Qt::white, true);
    // The dialog watches the title bar's mouse events through eventFilter to drag the borderless
    // window.
    TovixSubTopPanel1->installEventFilter(this);
    TovixCloseButton21 = new TTovixCloseButton2(TovixSubTopPanel1);
    TovixCloseButton21->setGeometry(kWidth - 39, 0, 39, 26);
    connect(TovixCloseButton21, &TTovixStandardButton2::Clicked, this,
            &TApkDialogForm::BtnCancelClick);

    TovixSubCenterPanel1 = new TTovixSubCenterPanel(this);
    TovixSubCenterPanel1->setGeometry(0, kTitleHeight, kWidth, kCentreHeight);

    TovixSubBottomPanel1 = new TTovixSubBottomPanel(this);
    TovixSubBottomPanel1->setGeometry(0, kHeight - kBottomHeight, kWidth, kBottomHeight);
    BtnOK = new TTovixNormalButton(TovixSubBottomPanel1);
    // Buttons are right-aligned: Cancel sits 20 px from the right edge at x 499. OK sits 12 px
    // left of it at x 406.
    BtnOK->setGeometry(kWidth - 20 - 81 - 12 - 81, 17, 81, 29);
    BtnOK->SetCaption(U(texts::kButtonStart));
    BtnCancel = new TTovixNormalButton(TovixSubBottomPanel1);
    BtnCancel->setGeometry(kWidth - 20 - 81, 17, 81, 29);
    BtnCancel->SetCaption(U(texts::kButtonCancel));
    for (TTovixNormalButton* button : {BtnOK, BtnCancel}) {
        ApplyUiFont(button);
        SetFontLook(button, 12, QColor(0x1B, 0x68, 0xB0));
    }
    connect(BtnOK, &TTovixHoverPressButton::Clicked, this, &TApkDialogForm::BtnOKClick);
    connect(BtnCancel, &TTovixHoverPressButton::Clicked, this, &TApkDialogForm::BtnCancelClick);

    // ---- Choose group: picture, what to choose, the input row (by member), a note ----
    QWidget* centre = TovixSubCenterPanel1;
    Image1 = MakePicture(centre, imageName, QPoint(36, 28));
    Label1 = MakeLabel(centre, U(chooseText), QRect(120, 32, 450, 30));
    ApplyUiFont(Label1);
    SetFontLook(Label1, 18, QColor(0x45, 0x4A, 0x4E));
    TovixBrowseButton2 = new TTovixBrowseButton(centre);
    TovixBrowseButton2->move(477, 80);
    connect(TovixBrowseButton2, &TTovixHoverPressButton::Clicked, this,
            [this] { TovixBrowseButton2Click(); });
    Label2 = MakeLabel(centre, U(noteText), QRect(36, 236, kWidth - 72, 36));
    SetFontLook(Label2, 12, QColor(0x66, 0x6B, 0x6F));
    // The choose group lists only the controls built here. A member appends its own controls with
    // AddInputControl.
    chooseGroup_ = {Image1, Label1, TovixBrowseButton2, Label2};

    // ---- Working group: the picture, the working text and the progress bar ----
    Image12 = new QLabel(centre);
    Image12->setAttribute(Qt::WA_TranslucentBackground);
    const QPixmap working = LoadSkinImage(QStringLiteral("APKBackuping"));
    if (!working.isNull()) {
        Image12->resize(working.size());
        Image12->setPixmap(working);
    }
    // Centred horizontally on the picture's width, which is the default width when the image is
    // missing.
    Image12->move((kWidth - Image12->width()) / 2, 36);
    WorkingLabel =
        MakeLabel(centre, U(model_->WorkingText()), QRect(0, 148, kWidth, 28), Qt::AlignCenter);
    SetFontLook(WorkingLabel, 16, QColor(0x45, 0x4A, 0x4E));
    BackupProgress = new TTovixProgress(centre);
    BackupProgress->setGeometry(80, 190, kWidth - 160, BackupProgress->height());
    // Hidden and shown together by SetDialogState for state 1.
    workingGroup_ = {WorkingLabel, BackupProgress, Image12};

    // ---- Done group: the picture, the done text and the failed files under it ----
    donePicture_ = LoadSkinImage(QStringLiteral("APKDone"));
    doneFailedPicture_ = LoadSkinImage(QStringLiteral("APKDoneFailed"));
    Image16 = new QLabel(centre);
    Image16->setAttribute(Qt::WA_TranslucentBackground);
    Image16->setPixmap(donePicture_);
    // A missing done picture still gets a 64 x 64 box, so the centring below has a width to work
    // with.
    Image16->resize(donePicture_.isNull() ? QSize(64, 64) : donePicture_.size());
    Image16->move((kWidth - Image16->width()) / 2, 30);
    Label32 = MakeLabel(centre, U(model_->DoneText()), QRect(0, 104, kWidth, 30), Qt::AlignCenter);
    ApplyUiFont(Label32);
    SetFontLook(Label32, 18, QColor(0x31, 0x7F, 0xB4));
    failedFiles_ = new QStringListModel(this);
    FailedFilesList = new QListView(centre);
    FailedFilesList->setModel(failedFiles_);
    FailedFilesList->setGeometry(70, 142, kWidth - 140, kFailedListMaxHeight);
    FailedFilesList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FailedFilesList->setSelectionMode(QAbstractItemView::NoSelection);
    FailedFilesList->setFocusPolicy(Qt::NoFocus);
    FailedFilesList->setTextElideMode(Qt::ElideMiddle);
    FailedFilesList->setStyleSheet(
        QStringLiteral("QListView { background: white; border: 1px solid #C9DDEE; color: #C2453A; "
                       "padding: 4px; }"));
    // FailedFilesList is part of the done group, but SetDialogState overrides its visibility by
    // its row count.
    doneGroup_ = {Image16, Label32, FailedFilesList};

    // Hooked up last, after every control ModelChanged touches exists.
    model_->onChanged = [this] { ModelChanged(); };
    SetDialogState(TApkDialogModel::kChoose);
}

TApkDialogForm::~TApkDialogForm() {
    // Before the controls go: save the folder, detach from and stop a running worker.
    model_.reset();
}

// The control takes the visibility of the current state. A control added after construction
// matches the others.
void TApkDialogForm::AddInputControl(QWidget* control) {
    chooseGroup_.push_back(control);
    control->setVisible(model_->DialogState() == TApkDialogModel::kChoose);
}

// The ints match TApkDialogModel's kChoose, kWorking and kDone order. The OK button belongs only
// to the choose state.
void TApkDialogForm::SetDialogState(int state) {
    for (QWidget* control : chooseGroup_) control->setVisible(state == 0);
    BtnOK->setVisible(state == 0);
    for (QWidget* control : workingGroup_) control->setVisible(state == 1);
    for (QWidget* control : doneGroup_) control->setVisible(state == 2);
    // The list of failed files appears only when there is one.
    FailedFilesList->setVisible(state == 2 && failedFiles_->rowCount() > 0);
    // The same button reads "完成" once done and "取消" otherwise. It calls BtnCancelClick either way.
    BtnCancel->SetCaption(U(state == 2 ? texts::kButtonFinished : texts::kButtonCancel));
}

void TApkDialogForm::ModelChanged() {
    // Progress and working text are refreshed on every change. The failure list and the done text
    // are refreshed only in the done state.
    BackupProgress->SetProgressPos(model_->Percent());
    WorkingLabel->setText(U(model_->WorkingText()));
    if (model_->DialogState() == TApkDialogModel::kDone) {
        QStringList lines;
        for (const std::string& line : model_->FailureLines()) lines << U(line);
        failedFiles_->setStringList(lines);
        // As tall as its lines, up to the room under the text; it scrolls beyond that.
        const int rowHeight = std::max(FailedFilesList->sizeHintForRow(0), fontMetrics().height());
        FailedFilesList->resize(FailedFilesList->width(),
                                std::min(kFailedListMaxHeight, int(lines.size()) * rowHeight + 14));
        Label32->setText(U(model_->DoneText()));
        // The failed picture shows only when there are failures and its image exists. Otherwise
        // the plain done picture shows.
        Image16->setPixmap(lines.isEmpty() || doneFailedPicture_.isNull() ? donePicture_
                                                                          : doneFailedPicture_);
    }
    // This runs after the list is filled, so SetDialogState sees the new row count when it decides
    // whether the list is shown.
    SetDialogState(model_->DialogState());
}

// The model takes the current local time from the caller rather than reading a clock itself.
void TApkDialogForm::BtnOKClick() { model_->Start(LocalNow()); }

void TApkDialogForm::BtnCancelClick() { reject(); }

// An injected picker wins. Otherwise the system dialog opens, and cancelling it gives an empty
// string.
QString TApkDialogForm::ChooseFolder(const QString& title, const QString& startFolder) {
    if (services_.chooseFolder) return services_.chooseFolder(this, title, startFolder);
    return QFileDialog::getExistingDirectory(this, title, startFolder, QFileDialog::ShowDirsOnly);
}

QStringList TApkDialogForm::ChooseFiles(const QString& filter, const QString& startFolder) {
    // The file picker always carries the dialog's own title.
    const QString title = windowTitle();
    if (services_.chooseFiles) return services_.chooseFiles(this, title, filter, startFolder);
    return QFileDialog::getOpenFileNames(this, title, startFolder, filter);
}

// The move and mask run on every show, after the base class has shown the window.
void TApkDialogForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on the window that opened it.
    if (QWidget* owner = parentWidget())
        move(owner->window()->geometry().center() - rect().center());
    const int w = width(), h = height();
    // Eight points cut the corners: 2 px at the top corners and 3 px at the bottom ones.
    setMask(QRegion(QPolygon({QPoint(0, 2), QPoint(2, 0), QPoint(w - 2, 0), QPoint(w, 2),
                              QPoint(w, h - 3), QPoint(w - 3, h), QPoint(2, h), QPoint(0, h - 3)}),
                    Qt::OddEvenFill));
    // The done text and picture are re-centred on the real width, in case it differs from the
    // designed one.
    Label32->setGeometry(0, Label32->y(), w, Label32->height());
    Image16->move((w - Image16->width()) / 2, Image16->y());
}

// A press on the title bar moves the dialog, as a press on a caption would.
bool TApkDialogForm::eventFilter(QObject* watched, QEvent* event) {
    // Only title-bar events are handled here. Events of every other object go to the base class.
    if (watched != TovixSubTopPanel1) return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Presses with other buttons are not consumed and pass on to the panel.
        if (mouse->button() != Qt::LeftButton) return false;
        // A system move is used when the platform grants it. Otherwise the press starts a manual
        // drag from the offset below.
        if (QWindow* handle = windowHandle(); handle && handle->startSystemMove()) return true;
        dragging_ = true;
        // Keeps the grab point under the cursor: the new position is the cursor minus this offset.
        dragOffset_ = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
        return true;
    }
    if (event->type() == QEvent::MouseMove && dragging_) {
        move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - dragOffset_);
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && dragging_) {
        dragging_ = false;
        return true;
    }
    return false;
}

// ---- Folder members ------------------------------------------------------------------------

TApkFolderForm::TApkFolderForm(ApkDialogKind kind, TApkDialogServices services,
                               const char* chooseText, const char* noteText, const char* imageName,
                               const char* pickerTitle, QWidget* parent)
    : TApkDialogForm(kind, std::move(services), chooseText, noteText, imageName, parent),
      pickerTitle_(U(pickerTitle)) {
    // Folder icon and path label sit in the input row, left of the browse button. AddInputControl
    // gives them the choose group's visibility.
    Image6 = MakePicture(Centre(), "APKFolderIcon", QPoint(120, 87));
    BackupPathLabel = new TROMPathLabel(Centre());
    BackupPathLabel->move(154, 80);
    BackupPathLabel->SetCaption(U(Model().ChosenFolder()));
    AddInputControl(Image6);
    AddInputControl(BackupPathLabel);
}

void TApkFolderForm::TovixBrowseButton2Click() {
    const QString current = U(Model().ChosenFolder());
    const QString chosen = ChooseFolder(
        pickerTitle_, !current.isEmpty() && QDir(current).exists() ? current : QString());
    // Cancelling leaves the model and the label unchanged.
    if (chosen.isEmpty()) return;
    Model().SetChosenFolder(chosen.toStdString());
    BackupPathLabel->SetCaption(chosen);
}

}  // namespace slabkit
