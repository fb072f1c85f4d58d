// Arbitrary stored event bytes through quarnel-show's decoder: it reports
// what is wrong and never reads outside the bytes.
#include <cstdint>
#include <memory>

#include "dvb/ceventview.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so that any read past the end is caught.
    std::unique_ptr<U8[]> bytes(new U8[size]);
    for (size_t i = 0; i < size; ++i) bytes[i] = data[i];
    const cEventView view(bytes.get(), static_cast<int>(size));
    if (size < 12 && view.problems().empty()) __builtin_trap();
    return 0;
}
