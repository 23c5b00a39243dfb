/*
 * Builds the failure texts people see: the errno text for a local write, with one fixed message
 * when the disk or quota is full, and "HTTP <status>" plus the server's reason phrase after
 * PrintableText has filtered it.
 */
#include "download/http/download_failure.h"

#include <cerrno>
#include <cstring>

namespace slabkit {

std::string LocalWriteErrorText(int errorNumber) {
    if (errorNumber == ENOSPC || errorNumber == EDQUOT) return "磁盘空间不足";
    return std::strerror(errorNumber);
}

std::string HttpStatusText(int status, const std::string& reasonPhrase) {
    std::string text = "HTTP " + std::to_string(status);
    std::string phrase = PrintableText(reasonPhrase);
    // A phrase of only blanks adds nothing, so status 404 with "  " gives "HTTP 404".
    size_t begin = phrase.find_first_not_of(' ');
    if (begin != std::string::npos) text += " " + phrase.substr(begin);
    return text;
}

std::string PrintableText(const std::string& text) {
    std::string printable;
    for (size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) continue;
        // 0xC2 followed by a byte from 0x80 to 0x9F is a UTF-8 encoded C1 control, so both bytes
        // are dropped.
        if (byte == 0xC2 && i + 1 < text.size()) {
            auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                ++i;
                continue;
            }
        }
        printable += text[i];
    }
    return printable;
}

}  // namespace slabkit
