// The SoftConfig text catalog pages read: a script object literal with the program's
// version and the hour it was read, e.g. {v:"1.0.12.604",d:12060415} for version
// 1.0.12.604 at 15 o'clock on 4 June 2012. Pure function, any thread.
#pragma once

#include <ctime>
#include <string>

namespace slabkit {

// `localTime`: the current local time (year, month, day and hour are used).
std::string SoftConfigText(const std::string& version, const std::tm& localTime);

}  // namespace slabkit
