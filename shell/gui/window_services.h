// The server addresses and reports the main window uses, in one place: the window
// composes no address itself.
#pragma once

#include <string>

namespace slabkit {

std::string ToolServerAddress();      // "http://" + tool host
std::string FeedbackAddress();        // tool host + "/feedback.shtml"
std::string UsbHelpAddress();         // tool host + "/usb.shtml"
std::string WebsiteHomeAddress();     // maker's tablet website + "/"
std::string WebsiteDomain();          // the website's host, shown on the flash page
// The open report of the first show; skipped silently without the statistics library.
void SendOpenReport(const std::string& partnerCode);

}  // namespace slabkit
