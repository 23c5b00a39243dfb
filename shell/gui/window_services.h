// The server addresses and reports the main window uses, in one place: the host
// names come from the services.ini files (read once; shell/core/remote_services.h),
// the reports go through the statistics library when it is there.
//
// Thread rules: user-interface thread only.
#pragma once

#include <string>

#include "shell/core/remote_services.h"

namespace slabkit {

const FRemoteServices& WindowRemoteServices();
std::string FeedbackAddress();     // tool host + "/feedback.shtml"
std::string UsbHelpAddress();      // tool host + "/usb.shtml"
std::string WebsiteHomeAddress();  // maker's tablet website + "/"
std::string WebsiteDomain();       // the website's host, shown on the flash page
// Loads the statistics library (once); reports are skipped silently without it.
void LoadWindowStatistics();
// Hands a complete report address to the library (skipped without it).
void SendWindowStatistics(const std::string& address);
// The open report of the first show.
void SendOpenReport(const std::string& partnerCode);

}  // namespace slabkit
