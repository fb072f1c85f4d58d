/*
 * Resolves the user's choice of service to a key, tests start times against the import window, and
 * frees the records a reader owns.
 */
#include "iepgreader.h"

#include <iostream>

#include "cdbiface.h"

bool lookUpService(bool nameGiven, const std::string& name, bool refGiven, const std::string& ref,
                   std::string& key, std::string& shownAs) {
    if (refGiven && !isServiceReference(ref)) {
        std::cout << "Invalid service reference '" << ref << "'" << std::endl;
        return false;
    }
    cDbIface* db = cDbIface::getInstance();
    bool looked = true;
    if (nameGiven) {
        std::string provider;
        looked = db->getServiceInfo(name, key, provider);
        shownAs = name;
        if (looked && !key.empty()) return true;
    }
    // A name that fails or gives no key falls back to the reference, which replaces shownAs too.
    if (refGiven) {
        key = ref;
        shownAs = ref;
        return true;
    }
    std::cout << "Unable to find service '" << name << "'" << std::endl;
    if (!looked) std::cout << "Message from sqlite: " << db->getLastErrorMsg() << std::endl;
    return false;
}

time_t systemClock() { return time(nullptr); }

bool inImportWindow(time_t start, time_t now, long long window) {
    const long long from = now, at = start;
    // Both ends are excluded: with now 1000 and window 100, starts 1001 to 1099 pass.
    return at > from && at - from < window;
}

iEpgReader::~iEpgReader() { dropEntries(); }

void iEpgReader::dropEntries() {
    for (iEpgData* entry : epgEntries) delete entry;
    // Without this, a second call would delete the entries again.
    epgEntries.clear();
}
