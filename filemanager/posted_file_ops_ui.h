// The FileOpsUi an operation uses on a work thread: every call is carried out by the
// window's own FileOpsUi on the window's thread. ShowMessage, ShowFailure and Ask wait for the
// user, as a message box in the middle of an operation does; SetStatus does not wait. Once the
// window has closed, Ask answers No and messages and statuses are dropped.
//
// Thread rules: created and used on a work thread; `windowUi` is only touched on the
// window's thread while the window is open.
#pragma once

#include "filemanager/file_operations.h"
#include "filemanager/tablet_work.h"

namespace slabkit {

class TPostedFileOpsUi : public FileOpsUi {
  public:
    TPostedFileOpsUi(TTabletWork work, FileOpsUi* windowUi)
        : work_(std::move(work)), windowUi_(windowUi) {}

    void ShowMessage(const std::string& text) override;
    void ShowFailure(const std::string& text) override;
    bool Ask(const std::string& question) override;
    void SetStatus(const std::string& text) override;

  private:
    TTabletWork work_;
    FileOpsUi* windowUi_;
};

}  // namespace slabkit
