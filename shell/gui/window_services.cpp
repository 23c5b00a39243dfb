/*
 * Keeps the main window's process-wide service state. The remote-service settings are loaded once
 * on first use. A send-data function is stored once the statistics library is loaded. Every report
 * call reads that stored function, so calls made before LoadWindowStatistics pass on the null
 * value.
 */
#include "shell/gui/window_services.h"

#include "shell/core/statistics_library.h"

namespace slabkit {

namespace {
FSendData& SendData() {
    // Null until LoadWindowStatistics assigns what the library loader returned.
    static FSendData sendData = nullptr;
    return sendData;
}
}  // namespace

const FRemoteServices& WindowRemoteServices() {
    static const FRemoteServices services = LoadRemoteServices();
    return services;
}

std::string FeedbackAddress() { return FeedbackPageAddress(WindowRemoteServices()); }
std::string UsbHelpAddress() { return UsbHelpPageAddress(WindowRemoteServices()); }
std::string WebsiteHomeAddress() { return slabkit::WebsiteHomeAddress(WindowRemoteServices()); }
std::string WebsiteDomain() { return WindowRemoteServices().websiteHost; }

void LoadWindowStatistics() {
    // The comma expression stores the loader's result and yields true; the static makes it run
    // once, so a failed first load is never retried.
    static const bool loaded = (SendData() = LoadStatisticsLibrary(), true);
    (void)loaded;
}

void SendWindowStatistics(const std::string& address) { SendStatistics(SendData(), address); }

void SendOpenReport(const std::string& partnerCode) {
    slabkit::SendOpenReport(SendData(), WindowRemoteServices(), partnerCode);
}

}  // namespace slabkit
