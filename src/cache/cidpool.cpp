/*
 * Hands out free ids round a circle, marking each as taken; next() ends only while one is free.
 */
#include "cache/cidpool.h"

#include <algorithm>
#include <utility>

cIdPool::cIdPool(std::vector<bool> taken, int highest) : _taken(std::move(taken)), _last(highest) {
    _free = static_cast<int>(std::count(_taken.begin() + 1, _taken.end(), false));
}

int cIdPool::next() {
    do {
        // Id 0 is never given.
        _last = _last >= kMaxId || _last < 1 ? 1 : _last + 1;
    } while (_taken[static_cast<size_t>(_last)]);
    _taken[static_cast<size_t>(_last)] = true;
    --_free;
    return _last;
}
