/*
 * Shows modal message boxes through one function whose answer can be supplied by a settable
 * answerer. When an answerer is set, it answers and no box appears; otherwise a QMessageBox is
 * built from the request, given its default button and Chinese button captions, and run modally.
 * Calls must come from the UI thread.
 */
#include "shell/gui/message_box.h"

#include <QAbstractButton>
#include <utility>

#include "controls/gui/ui_thread.h"

namespace slabkit {

namespace {
TMessageBoxAnswerer& Answerer() {
    static TMessageBoxAnswerer answerer;
    return answerer;
}
}  // namespace

void SetMessageBoxAnswerer(TMessageBoxAnswerer answerer) { Answerer() = std::move(answerer); }

QMessageBox::StandardButton ShowMessageBox(const TMessageBoxRequest& request) {
    AssertOnUiThread("ShowMessageBox");
    // An empty answerer, the state before any is set, lets the real box show.
    if (Answerer()) return Answerer()(request);
    QMessageBox box(request.icon, request.caption, request.text, request.buttons, request.owner);
    if (request.defaultButton != QMessageBox::NoButton) box.setDefaultButton(request.defaultButton);
    // The interface is Chinese whatever translations Qt finds.
    const std::pair<QMessageBox::StandardButton, const char*> captions[] = {
        {QMessageBox::Yes, "是(&Y)"},
        {QMessageBox::No, "否(&N)"},
        {QMessageBox::Ok, "确定"},
        {QMessageBox::Cancel, "取消"}};
    for (const auto& [button, caption] : captions)
        if (QAbstractButton* shown = box.button(button)) shown->setText(QString::fromUtf8(caption));
    // exec returns the clicked standard button's value, cast back to its enum.
    return QMessageBox::StandardButton(box.exec());
}

}  // namespace slabkit
