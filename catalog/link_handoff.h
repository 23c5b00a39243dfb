// Handed-over links: a download that arrives as a text on the command line or from a
// second start of the program, in the form
//
//   scheme://host/BASE64
//
// where the scheme has at least five characters (it is not examined), the host is a
// name with a dot (used as written) or a host code ("100" the file host, "101" the
// partner host), and BASE64 encodes the UTF-8 text "category/pageID/title/path".
// The download is "http://" + host + path. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "shell/core/remote_services.h"

namespace slabkit {

// Base64 (RFC 4648 alphabet, "=" padding) after dropping every character that is
// neither in the alphabet nor "="; a remainder whose length is not a multiple of four
// decodes to nothing.
std::string DecodeLinkBase64(std::string_view text);

// The download a link asks for.
struct TLinkDownload {
    int8_t category = 0;
    int32_t pageId = 0;
    std::string title;
    std::string url;  // "http://" + host + path
};

// A category or page ID that is not a decimal number; what() is the user's message.
class TLinkConversionError : public std::invalid_argument {
  public:
    explicit TLinkConversionError(const std::string& value);
};

// The download of `text`, or nothing when the link fails one of the tests (too short,
// no "://" after a scheme of five or more characters, no "/" after the host, an
// unknown host code, a decoded text with fewer than three "/", text that is not
// UTF-8, a category outside -128..127). Throws TLinkConversionError when the category
// or the page ID is not a decimal number (the page ID must fit 32 bits).
std::optional<TLinkDownload> DecodeHandOffLink(const std::string& text,
                                               const FRemoteServices& services);

}  // namespace slabkit
