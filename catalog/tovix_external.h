// TTovixExternal: what catalog page scripts reach as `window.external`.
//
//   AddROM(ID, Title, Description, URL[, Category])   queue a download (Category 0 when left out)
//   DeviceName                                        the tablet's model; "未连接设备" when blank;
//                                                     writing it is accepted and ignored
//   SoftConfig                                        {v:"<version>",d:<yymmddhh>}, read only
//   openUrl(URL)                                      open an address in the user's browser
//
// Every member only forwards to a handler the main window sets. The browser places
// DeviceName and SoftConfig in the page (so scripts read them synchronously) and
// sends the two calls through Invoke, which checks the arguments before acting: a
// call with an unknown member, a wrong number of arguments or a value of the wrong
// kind reaches no handler. An exception of a handler does not escape either: it
// becomes the call's error text, which the page's script sees as a failed call.
//
// Thread rules: the object keeps nothing but its handlers; it is used on the
// user-interface thread, where the handlers run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace slabkit {

// One argument of a page's call, as the script passed it.
struct TBridgeValue {
    enum class Kind { Null, Bool, Number, String, Other };
    Kind kind = Kind::Null;
    double number = 0;
    std::string text;
    bool flag = false;

    static TBridgeValue Null() { return {}; }
    static TBridgeValue Number(double value) { return {Kind::Number, value, {}, false}; }
    static TBridgeValue String(std::string value) {
        return {Kind::String, 0, std::move(value), false};
    }
    static TBridgeValue Bool(bool value) { return {Kind::Bool, 0, {}, value}; }
    static TBridgeValue Other() { return {Kind::Other, 0, {}, false}; }
};

class TTovixExternal {
  public:
    // The four handlers; each may be left unset.
    std::function<void(const std::string& title, const std::string& description, int64_t id,
                       const std::string& url, int8_t category)>
        OnAddROM;
    std::function<void(const std::string& url)> OnOpenUrl;
    std::function<void(std::string& text)> OnGetDeviceName;
    std::function<void(std::string& text)> OnGetSoftConfig;

    void AddROM(int64_t id, const std::string& title, const std::string& description,
                const std::string& url, int8_t category = 0) const;
    // The handler's text, untrimmed; "未连接设备" when it is blank after trimming
    // blanks and control characters (or no handler is set).
    std::string DeviceName() const;
    void SetDeviceName(const std::string&) const {}
    // The handler's text, untrimmed; empty when it is blank.
    std::string SoftConfig() const;
    void openUrl(const std::string& url) const;

    // A page script's call of `member` ("AddROM" or "openUrl"). Returns an empty text
    // when the member ran, else why not.
    std::string Invoke(const std::string& member, const std::vector<TBridgeValue>& args) const;
};

}  // namespace slabkit
