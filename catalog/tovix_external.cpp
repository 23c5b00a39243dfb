/*
 * Backs the window.external bridge. Invoke checks a script call's arguments with IntegerArgument
 * and TextArgument, then forwards to AddROM or openUrl, which call the matching handler only when
 * it is set. DeviceName and SoftConfig fetch their text through handlers and replace a blank
 * result. Each failure, including a handler's exception, comes back as error text rather than
 * escaping.
 */
#include "catalog/tovix_external.h"

#include <cmath>
#include <exception>
#include <optional>

#include "catalog/catalog_texts.h"
#include "foundation/UGlobal.h"

namespace slabkit {

namespace {

// A decimal integer text: optional sign, digits, nothing else.
std::optional<int64_t> ParseInteger(const std::string& text) {
    // One leading sign is skipped before the digit check.
    size_t i = text.empty() || (text[0] != '-' && text[0] != '+') ? 0 : 1;
    if (i == text.size()) return std::nullopt;
    for (size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return std::nullopt;
    // stoll throws for values beyond int64, such as twenty digits, and that becomes nothing.
    try {
        return std::stoll(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Integers arrive as script numbers (exact up to 2^53) or as decimal texts, which
// the scripting layer converts the same way.
std::optional<int64_t> IntegerArgument(const TBridgeValue& value) {
    if (value.kind == TBridgeValue::Kind::String) return ParseInteger(value.text);
    if (value.kind != TBridgeValue::Kind::Number) return std::nullopt;
    const double n = value.number;
    // A number must be finite, whole and within ±2^53. For example 3.5 and 1e300 are refused,
    // while 42.0 gives 42.
    if (!std::isfinite(n) || std::trunc(n) != n || std::fabs(n) > 9007199254740992.0)
        return std::nullopt;
    return static_cast<int64_t>(n);
}

std::optional<std::string> TextArgument(const TBridgeValue& value) {
    // A script's null counts as an empty text, so a null title arrives as "".
    if (value.kind == TBridgeValue::Kind::Null) return std::string();
    if (value.kind == TBridgeValue::Kind::String) return value.text;
    return std::nullopt;
}

}  // namespace

void TTovixExternal::AddROM(int64_t id, const std::string& title, const std::string& description,
                            const std::string& url, int8_t category) const {
    if (OnAddROM) OnAddROM(title, description, id, url, category);
}

std::string TTovixExternal::DeviceName() const {
    std::string text;
    if (OnGetDeviceName) OnGetDeviceName(text);
    // Trim only decides whether the text is blank; a non-blank text is returned as the handler
    // wrote it.
    return Trim(text).empty() ? texts::kNoDeviceName : text;
}

std::string TTovixExternal::SoftConfig() const {
    std::string text;
    if (OnGetSoftConfig) OnGetSoftConfig(text);
    return Trim(text).empty() ? std::string() : text;
}

void TTovixExternal::openUrl(const std::string& url) const {
    if (OnOpenUrl) OnOpenUrl(url);
}

std::string TTovixExternal::Invoke(const std::string& member,
                                   const std::vector<TBridgeValue>& args) const {
    try {
        if (member == "AddROM") {
            // The fifth argument, the category, is optional.
            if (args.size() < 4 || args.size() > 5) return "AddROM takes 4 or 5 arguments";
            const auto id = IntegerArgument(args[0]);
            if (!id) return "AddROM: ID is not an integer";
            const auto title = TextArgument(args[1]);
            const auto description = TextArgument(args[2]);
            const auto url = TextArgument(args[3]);
            if (!title || !description || !url)
                return "AddROM: Title, Description and URL are texts";
            int64_t category = 0;
            // A null fifth argument counts like a missing one and leaves the category at 0.
            if (args.size() == 5 && args[4].kind != TBridgeValue::Kind::Null) {
                const auto value = IntegerArgument(args[4]);
                if (!value || *value < -128 || *value > 127)
                    return "AddROM: Category is not a number from -128 to 127";
                category = *value;
            }
            // The range check above makes the int8_t cast exact.
            AddROM(*id, *title, *description, *url, static_cast<int8_t>(category));
            return {};
        }
        if (member == "openUrl") {
            if (args.size() != 1) return "openUrl takes 1 argument";
            const auto url = TextArgument(args[0]);
            if (!url) return "openUrl: URL is a text";
            openUrl(*url);
            return {};
        }
        return "no member " + member;
    } catch (const std::exception& error) {
        std::string what = error.what();
        return what.empty() ? member + " failed" : what;
    } catch (...) {
        return member + " failed";
    }
}

}  // namespace slabkit
