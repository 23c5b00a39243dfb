// Start-up decisions of the main window that need no window: the driver markers,
// the partner edition and the single-instance hand-off record. Stateless apart from
// the set.ini reads and writes they name; any thread.
#pragma once

#include <optional>
#include <string>

namespace slabkit {

// True when the [Driver] markers ask for the driver installation: ADB <= 0 or RK < 30
// (missing or non-numeric values count as 0).
bool DriversNeedInstall();

// The partner edition read from general/CR. Only "101" is a known partner; any other
// non-empty code is erased from set.ini and the edition falls back to the plain one.
struct TPartnerEdition {
    std::string code;         // FCooperatorCode after the check
    std::string name;         // lbl_CooperatorName, empty for the plain edition
    std::string versionText;  // lbl_CooperatorVersion, empty: keep the language text
};
TPartnerEdition ReadPartnerEdition();

// ---- Single-instance hand-off ----------------------------------------------------

// The instance lock name (one per user).
inline constexpr char kInstanceLockName[] = "Iwmuo@0371";
// Only arguments longer than this many bytes are handed to the running instance.
inline constexpr std::size_t kHandOffMinimumExclusive = 10;
// Upper bound of a record the running instance accepts (a link, never a file).
inline constexpr std::size_t kHandOffMaximumBytes = 64 * 1024;

bool IsHandOffArgument(const std::string& argument);
// The copy-data record: 4-byte little-endian cbData (length + 1), then the bytes and
// one NUL byte.
std::string BuildHandOffRecord(const std::string& argument);
// The text of a complete record; nullopt when it is incomplete, oversized, its
// length field disagrees or its last byte is not NUL. `needed` tells how many bytes
// the whole record has once the length field is known (0 before).
std::optional<std::string> ParseHandOffRecord(const std::string& bytes,
                                              std::size_t* needed = nullptr);

}  // namespace slabkit
