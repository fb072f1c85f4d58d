/*
 * Finds the service a run imports into, tests start times against the window, and gives readers
 * the shared handling of the records they own. Records gather in epgEntries as raw pointers, and
 * notes on times gather in a map by service key. A finished service leaves through handOver, which
 * passes on both; handOverPart sends records ahead and leaves the times for that last call.
 * Whatever is still held at destruction is deleted.
 */
#include "guide/iepgreader.h"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <limits>
#include <set>

#include "cache/cdbiface.h"

const char kTooManyProgrammes[] = "more programmes in the window than one service can hold";

bool isReceiverService(const std::string& key, const std::string& where) {
    bool found = false;
    if (!cDbIface::getInstance()->hasService(key, found)) {
        reportUnreadable("services");
        return false;
    }
    if (!found)
        std::cout << where << "Service '" << key << "' is not in the receiver's services"
                  << std::endl;
    return found;
}

bool lookUpService(bool nameGiven, const std::string& name, bool refGiven, const std::string& ref,
                   std::string& key, std::string& shownAs) {
    // Checked before the name, so a malformed reference fails the lookup even when the name would
    // be found.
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
        // A name that is not found, or a query that failed, falls through to the reference if one
        // was given.
        if (looked && !key.empty()) return true;
    }
    if (refGiven) {
        key = ref;
        shownAs = ref;
        // Events stored under a key the receiver lacks are never shown.
        return isReceiverService(key);
    }
    std::cout << "Unable to find service '" << name << "'" << std::endl;
    if (!looked) std::cout << "Message from sqlite: " << db->getLastErrorMsg() << std::endl;
    return false;
}

time_t systemClock() { return time(nullptr); }

std::string lastDayOfWindow(time_t now, long long window) {
    // The window's end is exclusive: with now 1000 and a window of 86400, the last start kept is
    // 87399.
    const long long last = static_cast<long long>(now) + window - 1;
    const time_t t = last > std::numeric_limits<time_t>::max() ? std::numeric_limits<time_t>::max()
                                                               : static_cast<time_t>(last);
    struct tm local;
    char text[16] = "";
    if (localtime_r(&t, &local) != nullptr) strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

bool inImportWindow(time_t start, time_t now, long long window) {
    const long long from = now, at = start;
    return at > from && at - from < window;
}

iEpgReader::~iEpgReader() { dropEntries(); }

time_t iEpgReader::shifted(time_t time) const {
    // Shifting the -1 mark would turn it into a real time: with 3600 added it would read 3599.
    if (time == -1 || _shift == 0) return time;
    const long long moved = static_cast<long long>(time) + _shift;
    if (moved < 0 || moved > std::numeric_limits<time_t>::max()) return -1;
    return static_cast<time_t>(moved);
}

bool iEpgReader::handOver() {
    if (_sink == nullptr || epgEntries.empty()) return true;
    std::set<std::string> handed;
    for (const iEpgData* entry : epgEntries) handed.insert(entry->getKey());
    if (!_sink->store(epgEntries, times, expectedServices())) return false;
    // Only services with a record here lose their times; one that has refused slots alone keeps
    // them.
    for (const std::string& key : handed) times.erase(key);
    dropEntries();
    return true;
}

bool iEpgReader::handOverPart() {
    if (_sink == nullptr || epgEntries.size() < 2) return true;
    // The last record stays: a service ends in store, with its times, even
    // when its parts took every record but that.
    std::list<iEpgData*> part;
    // Splicing moves the pointers out of epgEntries, so the loop below must delete them, whether
    // or not the sink stored them.
    part.splice(part.begin(), epgEntries, epgEntries.begin(), std::prev(epgEntries.end()));
    const bool stored = _sink->storePart(part, expectedServices());
    for (iEpgData* record : part) delete record;
    return stored;
}

void iEpgReader::refuseSlot(const std::string& key, time_t start, time_t stop) {
    static const size_t kMostRefusedSlots = 65536;
    std::vector<tTimeSpan>& refused = times[key].refused;
    // Only the latest slot is compared: 100-200 followed by 100-300 becomes 100-300, even when the
    // list is full.
    if (!refused.empty() && refused.back().start == start) {
        refused.back().stop = std::max(refused.back().stop, stop);
    } else if (refused.size() < kMostRefusedSlots) {
        // A stop of -1, or one before the start, leaves a slot of zero length at the start.
        refused.push_back({start, stop > start ? stop : start});
    }
}

void iEpgReader::dropEntries() {
    for (iEpgData* entry : epgEntries) delete entry;
    epgEntries.clear();
}
