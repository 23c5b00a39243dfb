/*
 * Formats the SoftConfig literal, correcting tm_year from 1900 and tm_mon from 0 to get two-digit
 * year, month, day and hour.
 */
#include "catalog/soft_config.h"

#include <cstdio>

namespace slabkit {

std::string SoftConfigText(const std::string& version, const std::tm& localTime) {
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "%02d%02d%02d%02d", (localTime.tm_year + 1900) % 100,
                  localTime.tm_mon + 1, localTime.tm_mday, localTime.tm_hour);
    return "{v:\"" + version + "\",d:" + stamp + "}";
}

}  // namespace slabkit
