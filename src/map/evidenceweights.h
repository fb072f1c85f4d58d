#ifndef QUARNEL_EVIDENCEWEIGHTS_H
#define QUARNEL_EVIDENCEWEIGHTS_H

// The evidence weights (evidence.h), in tWeight's order.
inline constexpr double kFittedWeights[] = {
    2,                                                          // same-key
    4,                                                          // words-agree
    3,    3,    3,   2,    1.5,  1,    1.5,                     // link-*
    -2,                                                         // guide-shortens
    -0.3, -0.2, 0,   -0.3, -6,   -2,   -1.5, -1.5, -8, -2, -4,  // guide-lone-*
    -0.3, -0.2, 0,   -0.3, -3,   -0.5, -1,   -1,   -8, -2, -4,  // service-lone-*
    -3,                                                         // first-unlinked
    0,    0,    -25, -4,                                        // quality-*
    -10,                                                        // other-timeshift
    -4,                                                         // other-radio
    0,    2,    1.5, -2,   -2.5, -8,                            // region-*
    -0.5,                                                       // id-name
    -2.5,                                                       // foreign-id
    -0.5,                                                       // foreign-site
    0.5,                                                        // air-scale
    20,                                                         // air-cap
    5,                                                          // confident
    2,                                                          // margin
};

#endif
