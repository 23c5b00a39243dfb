// Every message box of the program goes through here, so tests can answer them.
//
// Thread rules: user-interface thread only.
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

namespace slabkit {

struct TMessageBoxRequest {
    QWidget* owner;  // nullptr: owned by no window
    QString text;
    QString caption;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    // The button Enter presses; NoButton leaves Qt's choice.
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Shows the box modally and returns the button pressed.
QMessageBox::StandardButton ShowMessageBox(const TMessageBoxRequest& request);

// Tests install an answerer: it sees every request and returns the answer; no box
// is shown while one is installed. Passing nullptr restores real boxes.
using TMessageBoxAnswerer = std::function<QMessageBox::StandardButton(const TMessageBoxRequest&)>;
void SetMessageBoxAnswerer(TMessageBoxAnswerer answerer);

}  // namespace slabkit
