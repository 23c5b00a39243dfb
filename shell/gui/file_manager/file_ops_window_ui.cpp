/*
 * Shows the file operations' messages, yes/no questions and progress text in the window, with
 * every carriage-return line break turned into a newline first.
 */
#include "shell/gui/file_manager/file_ops_window_ui.h"

#include "filemanager/filemanager_texts.h"
#include "shell/core/window_texts.h"
#include "shell/gui/message_box.h"

namespace slabkit {

QString TFileOpsWindowUi::BoxText(const std::string& text) {
    QString box = QString::fromStdString(text);
    // Pairs are replaced before lone carriage returns, so "\r\n" becomes one newline and not two.
    box.replace("\r\n", "\n");
    box.replace('\r', '\n');
    return box;
}

void TFileOpsWindowUi::ShowMessage(const std::string& text) {
    ShowMessageBox({owner_, BoxText(text), QString::fromUtf8(texts::kAppTitle),
                    QMessageBox::Information, QMessageBox::Ok});
}

bool TFileOpsWindowUi::Ask(const std::string& question) {
    return ShowMessageBox(
               {owner_, BoxText(question), QString::fromUtf8(filemanager_texts::kQuestionCaption),
                QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No}) ==
           QMessageBox::Yes;
}

void TFileOpsWindowUi::SetStatus(const std::string& text) {
    // The QPointer reads as null once its label is destroyed, so status then goes nowhere.
    if (statusLabel_) statusLabel_->setText(BoxText(text));
}

}  // namespace slabkit
