/*
 * Binds the statistics library at run time and passes composed report addresses to its SendData
 * export. LoadStatisticsLibrary returns the export's function pointer, or nullptr. SendStatistics
 * and SendOpenReport take that pointer as an argument, so no state is shared here, and every send
 * does nothing while the pointer is null.
 */
#include "shell/core/statistics_library.h"

#include <dlfcn.h>

#include "foundation/UGlobal.h"
#include "foundation/folders.h"
#include "foundation/trace.h"
#include "pingrel/mac/mac_address.h"

namespace slabkit {

FSendData LoadStatisticsLibrary(const std::string& folder) {
    const std::string path = folder + kStatisticsLibraryFileName;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        Trace("statistics library not loaded: " + std::string(dlerror()));
        return nullptr;
    }
    // When the lookup fails, the handle is closed and the null pointer is returned, so the caller
    // sees the same result as for a missing library.
    auto sendData = reinterpret_cast<FSendData>(dlsym(handle, "SendData"));
    if (sendData == nullptr) {
        Trace("statistics library has no SendData: " + path);
        dlclose(handle);
    }
    // Otherwise the handle is kept for the rest of the process on purpose.
    return sendData;
}

FSendData LoadStatisticsLibrary() { return LoadStatisticsLibrary(ProgramFolders().library); }

void SendStatistics(FSendData sendData, const std::string& address) {
    if (sendData != nullptr) {
        sendData(address.c_str());
    }
}

void SendOpenReport(FSendData sendData, const FRemoteServices& services,
                    const std::string& partnerCode) {
    // The check comes before composing, so the adapter address and the other values are not
    // gathered for a report that would be dropped.
    if (sendData == nullptr) {
        return;  // unbound: nothing to compose for
    }
    SendStatistics(sendData, OpenReportAddress(services, GetMacAddress(), GetAppId(), partnerCode,
                                               GetProgramVersion()));
}

}  // namespace slabkit
