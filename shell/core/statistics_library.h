// Binding of the statistics library libpingrel.so, loaded at run time from the
// program's library folder (the program's own folder for a portable build). When the library or its
// SendData export is missing, every report is skipped silently and the program behaves otherwise
// the same.
//
// Reports are fire-and-forget: SendData copies the address and returns at once; the
// library requests it in the background and nobody learns the outcome.
#pragma once

#include <string>

#include "shell/core/remote_services.h"

namespace slabkit {

// The library's export: one NUL-terminated byte string, the complete address.
using FSendData = void (*)(const char* address);

inline constexpr char kStatisticsLibraryFileName[] = "libpingrel.so";

// Loads `folder` + "libpingrel.so" (folder with a trailing "/") and looks up
// SendData; nullptr when either fails. The library stays loaded for the rest of the
// process. Call once, from the thread that starts the program.
FSendData LoadStatisticsLibrary(const std::string& folder);
// The same for the program's library folder (foundation/folders.h).
FSendData LoadStatisticsLibrary();

// Hands `address` to the library; does nothing when `sendData` is nullptr. The
// caller's text may be freed as soon as this returns.
void SendStatistics(FSendData sendData, const std::string& address);

// Composes the open report (adapter address, application id, partner code, program
// version) and sends it through SendStatistics. Called once, at the first show.
void SendOpenReport(FSendData sendData, const FRemoteServices& services,
                    const std::string& partnerCode);

}  // namespace slabkit
