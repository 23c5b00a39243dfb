#include "shell/gui/window_services.h"

namespace slabkit {

namespace {
// Host names are configuration values; these stand until the services file is read.
constexpr char kToolHost[] = "tools.slabkit.invalid";
constexpr char kWebsiteHost[] = "www.slabkit.invalid";
}  // namespace

std::string ToolServerAddress() { return std::string("http://") + kToolHost; }
std::string FeedbackAddress() { return ToolServerAddress() + "/feedback.shtml"; }
std::string UsbHelpAddress() { return ToolServerAddress() + "/usb.shtml"; }
std::string WebsiteHomeAddress() { return std::string("http://") + kWebsiteHost + "/"; }
std::string WebsiteDomain() { return kWebsiteHost; }
void SendOpenReport(const std::string&) {}

}  // namespace slabkit
