#include "iepgreader.h"

#include <cstring>
#include <iostream>

#include "cdbiface.h"

bool hasAcceptedLength(const char* text) {
    const size_t len = strnlen(text, 255);
    return len >= 2 && len <= 254;
}

namespace {

// Reads one number of a service key at `pos`, up to the next ':' or the end.
bool readKeyNumber(const std::string& text, size_t& pos) {
    const size_t begin = pos;
    long value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        if (value > 0xFFFF) return false;
        ++pos;
    }
    const size_t digits = pos - begin;
    return digits > 0 && (digits == 1 || text[begin] != '0');
}

}  // namespace

bool isServiceReference(const std::string& text) {
    size_t pos = 0;
    for (int part = 0; part < 3; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != ':') return false;
            ++pos;
        }
        if (!readKeyNumber(text, pos)) return false;
    }
    return pos == text.size();
}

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
    return at > from && at - from < window;
}

iEpgReader::~iEpgReader() { dropEntries(); }

void iEpgReader::dropEntries() {
    for (iEpgData* entry : epgEntries) delete entry;
    epgEntries.clear();
}
