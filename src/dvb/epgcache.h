#ifndef QUARNEL_EPGCACHE_H
#define QUARNEL_EPGCACHE_H

#include <ctime>
#include <map>
#include <memory>
#include <vector>

#include "dvb/eit.h"
#include "dvb/si.h"

// One EIT event held compactly: its 12 header bytes and one 32-bit key per
// descriptor, while the descriptor bytes live once in a table shared by all
// events, counted by the number of key slots that name them.
class eventData {
  public:
    // `e` is the header followed by its descriptor loop (as long as the header
    // says); `size` is not needed, the loop length tells it. A null `e` gives
    // an empty entry.
    eventData(const eit_event_struct* e = nullptr, int size = 0, int type = 0);
    ~eventData();
    eventData(const eventData&) = delete;
    eventData& operator=(const eventData&) = delete;

    // The event rebuilt; one buffer for all entries, valid until the next
    // call of get on any entry. Null for an empty entry.
    const eit_event_struct* get() const;
    operator const eit_event_struct*() const { return get(); }

    int getEventID() const;
    time_t getStartTime() const;
    int getDuration() const;

    int type;

  private:
    struct tDescriptor {
        int refCount;
        // The bytes as the loop held them; shorter than tag + length + 2
        // only for a descriptor that the loop cut short.
        std::unique_ptr<__u8[]> bytes;
        int size;
    };

    int descriptorCount() const { return (ByteSize - 12) / 4; }
    __u32 keyAt(int index) const;

    __u8* EITdata;
    int ByteSize;

    static std::map<__u32, tDescriptor> descriptors;
    static std::unique_ptr<__u8[]> rebuilt;

    friend struct eventDataInspector;
};

#endif
