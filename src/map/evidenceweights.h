#ifndef QUARNEL_EVIDENCEWEIGHTS_H
#define QUARNEL_EVIDENCEWEIGHTS_H

// The evidence weights (evidence.h) in tWeight's order, as bench/mapfit.py
// fits them on the development line-ups and guides.
// clang-format off
inline constexpr double kFittedWeights[] = {
    3,       // same-key
    8,       // words-agree
    0,       // link-same
    -0.5,    // link-number
    -0.5,    // link-joined
    -1,      // link-spelling
    -1.5,    // link-prefix
    -2,      // link-abbreviation
    -2,      // link-initials
    -2,      // guide-shortens
    -0.5,    // guide-lone-channel
    -0.3,    // guide-lone-link
    0,       // guide-lone-platform
    -0.5,    // guide-lone-home
    -8,      // guide-lone-foreign
    -3,      // guide-lone-feed
    -1.5,    // guide-lone-temporary
    -1.5,    // guide-lone-brand
    -2,      // guide-lone-one
    -8,      // guide-lone-number
    -3,      // guide-lone-large-number
    -3,      // guide-lone-trailing
    -8,      // guide-lone-naming
    -5,      // guide-lone-other
    -0.5,    // service-lone-channel
    -0.3,    // service-lone-link
    0,       // service-lone-platform
    -0.5,    // service-lone-home
    -3,      // service-lone-foreign
    -2,      // service-lone-feed
    -0.5,    // service-lone-temporary
    -1,      // service-lone-brand
    -2,      // service-lone-one
    -8,      // service-lone-number
    -3,      // service-lone-large-number
    -3,      // service-lone-trailing
    -5,      // service-lone-naming
    -5,      // service-lone-other
    -3,      // first-unlinked
    0,       // quality-same
    0,       // quality-unsaid
    -30,     // quality-guide-higher
    -3,      // quality-guide-lower
    -30,     // other-timeshift
    -6,      // other-radio
    0,       // region-none
    2,       // region-same
    1.5,     // region-stream
    -2,      // region-guide-only
    -3,      // region-service-only
    -10,     // region-other
    -1,      // id-name
    -3,      // foreign-id
    -7,      // foreign-site
    -6,      // id-other-quality
    0.4,     // air-scale
    12,      // air-cap
    5,       // confident
    2,       // margin
};
// clang-format on

#endif
