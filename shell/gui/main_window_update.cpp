// The update check of TMainForm: started once by Timer1, its result asked as a
// question; a Yes carries out the step the update description allows.
#include "foundation/UGlobal.h"
#include "shell/core/update_answer.h"
#include "shell/core/update_texts.h"
#include "shell/gui/main_window.h"
#include "shell/gui/message_box.h"
#include "shell/gui/window_services.h"

namespace slabkit {

void TMainForm::Timer1Timer() {
    Timer1->stop();
    FUpdateResult = -1;
    FUpdateUrl.clear();
    if (FUpdateChecker) return;  // once per run
    FUpdateChecker = std::make_unique<TUpdateChecker>(
        UpdateDescriptionAddress(WindowRemoteServices()), GetProgramVersion(), WindowExecutor());
    FUpdateChecker->OnResult = [this](int code, const std::string& text) {
        FUpdateResult = code;
        FUpdateUrl = text;
        PostMessage(WM_UPDATERESULT);
    };
    FUpdateChecker->Start();
}

void TMainForm::WMUpdateResult() {
    const char* question = FUpdateResult == kUpdateByUpdater ? kUpdateByUpdaterQuestion
                           : FUpdateResult == kUpdateBySite  ? kUpdateBySiteQuestion
                                                             : nullptr;
    if (!question) return;
    const auto answer =
        ShowMessageBox({this, QString::fromUtf8(question), QString::fromUtf8(kUpdateCaption),
                        QMessageBox::Question, QMessageBox::Yes | QMessageBox::No});
    if (answer != QMessageBox::Yes) return;
    const FUpdateStep step = DecideUpdateStep(slabkit::FUpdateResult{FUpdateResult, FUpdateUrl},
                                              WindowRemoteServices(), GetProgramFolder());
    switch (step.action) {
        case FUpdateAction::kRunUpdaterAndClose:
            services_.runElevated(step.target, {});
            break;
        case FUpdateAction::kOpenWebsite:
        case FUpdateAction::kOpenDownloadPageAndClose:
            services_.openUrl(step.target);
            break;
        case FUpdateAction::kNothing:
            return;
    }
    // Closing for an update skips the adb step of the close button.
    if (step.Closes()) QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

}  // namespace slabkit
