// Texts for widgets: the system's texts are UTF-8 byte strings (std::string or string
// literals); U() turns them into QString. Any thread.
#pragma once

#include <QString>
#include <string>

namespace slabkit {

inline QString U(const std::string& text) { return QString::fromStdString(text); }
inline QString U(const char* text) { return QString::fromUtf8(text); }

}  // namespace slabkit
