// How the file manager's operations talk to the user in the window: messages and
// questions are message boxes (through the program's wrapper, so tests answer them),
// the progress text goes to the label of the panel whose operation runs.
//
// Thread rules: user-interface thread only; operations on work threads reach it
// through TPostedFileOpsUi.
#pragma once

#include <QLabel>
#include <QPointer>

#include "filemanager/file_operations.h"

namespace slabkit {

class TFileOpsWindowUi : public FileOpsUi {
  public:
    explicit TFileOpsWindowUi(QWidget* owner) : owner_(owner) {}

    // The label SetStatus writes to (the running operation's panel); null: none.
    void SetStatusLabel(QLabel* label) { statusLabel_ = label; }

    // An information box with the program's title.
    void ShowMessage(const std::string& text) override;
    // "系统提示", Yes and No, No the default.
    bool Ask(const std::string& question) override;
    void SetStatus(const std::string& text) override;

    // The message texts break lines with "\r"; the boxes and labels want "\n".
    static QString BoxText(const std::string& text);

  private:
    QWidget* owner_;
    QPointer<QLabel> statusLabel_;
};

}  // namespace slabkit
