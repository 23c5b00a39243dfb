/*
 * Forwards each FileOpsUi call from a work thread to the window's FileOpsUi through TTabletWork.
 * Messages and questions wait through CallOwner; statuses go through Post without waiting.
 */
#include "filemanager/posted_file_ops_ui.h"

namespace slabkit {

void TPostedFileOpsUi::ShowMessage(const std::string& text) {
    (void)work_.CallOwner<bool>([ui = windowUi_, text] {
        ui->ShowMessage(text);
        return true;
    });
}

void TPostedFileOpsUi::ShowFailure(const std::string& text) {
    (void)work_.CallOwner<bool>([ui = windowUi_, text] {
        ui->ShowFailure(text);
        return true;
    });
}

bool TPostedFileOpsUi::Ask(const std::string& question) {
    // When the window closed before the question ran, CallOwner has no answer, and the question
    // counts as No.
    return work_.CallOwner<bool>([ui = windowUi_, question] { return ui->Ask(question); })
        .value_or(false);
}

void TPostedFileOpsUi::SetStatus(const std::string& text) {
    work_.Post([ui = windowUi_, text] { ui->SetStatus(text); });
}

}  // namespace slabkit
