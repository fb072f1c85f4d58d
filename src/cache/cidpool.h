#ifndef QUARNEL_CIDPOOL_H
#define QUARNEL_CIDPOOL_H

#include <vector>

// The ids a service may give to new programmes: after its highest, wrapping
// from 65,535 to 1, and none that a row of the service holds, those this run
// deletes included, since a timer may still name them.
class cIdPool {
  public:
    // `taken` has a flag for every id from 0 to kMaxId.
    cIdPool(std::vector<bool> taken, int highest);

    bool has(int count) const { return count <= _free; }

    // The next free id; only as many times as has() allowed.
    int next();

    // A receiver keys a service's events and timers by this 16-bit id.
    static const int kMaxId = 0xFFFF;

  private:
    std::vector<bool> _taken;
    int _free;
    int _last;
};

#endif
