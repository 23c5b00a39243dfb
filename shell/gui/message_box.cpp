#include "shell/gui/message_box.h"

namespace slabkit {

namespace {
TMessageBoxAnswerer& Answerer() {
    static TMessageBoxAnswerer answerer;
    return answerer;
}
}  // namespace

void SetMessageBoxAnswerer(TMessageBoxAnswerer answerer) { Answerer() = std::move(answerer); }

QMessageBox::StandardButton ShowMessageBox(const TMessageBoxRequest& request) {
    if (Answerer()) return Answerer()(request);
    QMessageBox box(request.icon, request.caption, request.text, request.buttons, request.owner);
    if (request.defaultButton != QMessageBox::NoButton) box.setDefaultButton(request.defaultButton);
    return QMessageBox::StandardButton(box.exec());
}

}  // namespace slabkit
