#ifndef QUARNEL_EVIDENCE_H
#define QUARNEL_EVIDENCE_H

#include <cstddef>
#include <string>

#include "cache/cairevidence.h"
#include "map/namecomparison.h"

// What each piece of evidence about a guide channel and a service weighs:
// the log of how much more often it is seen for a channel and its own
// service than for a channel and another service (Fellegi and Sunter's
// weights), added up. None decides alone; the matching compares the sums.

// The weights, by what they weigh.
enum tWeight : size_t {
    W_SAME_KEY,                              // the same name to the importer
    W_WORDS_AGREE,                           // every word that names the channel linked
    W_LINK,                                  // + tWordLink: a word standing for another
    W_GUIDE_SHORTENS = W_LINK + kWordLinks,  // a shortening of the service's word in the guide's
    W_GUIDE_LONE,                            // + tLoneWord: a word only the guide's name has
    W_SERVICE_LONE = W_GUIDE_LONE + kLoneWords,      // + tLoneWord: one only the service's has
    W_FIRST_UNLINKED = W_SERVICE_LONE + kLoneWords,  // the first words stand for nothing
    W_QUALITY,                                       // + tQualityRelation
    W_OTHER_TIMESHIFT = W_QUALITY + 4,
    W_OTHER_RADIO,
    W_REGION,                  // + tRegionRelation
    W_ID_NAME = W_REGION + 6,  // the name the channel's id gives, not a display name
    W_FOREIGN_ID,              // the id names another country than the line-up's
    W_FOREIGN_SITE,            // the guide's site is of another country
    W_ID_OTHER_QUALITY,        // a site's id says another picture quality
    W_AIR_SCALE,               // what the events' weight counts for
    W_AIR_CAP,                 // the most the events may add
    W_CONFIDENT,               // the least a confident match scores
    W_MARGIN,                  // its least lead over the next service
    kWeights
};

struct tEvidenceWeights {
    double w[kWeights];
    double operator[](size_t i) const { return w[i]; }
    double& operator[](size_t i) { return w[i]; }
};

// The weights fitted on the development line-ups and guides.
const tEvidenceWeights& fittedWeights();
// A weight's name, as the fitting prints it.
const char* weightName(size_t weight);

// What a comparison of names found, counted for each weight it adds (the
// names' part of tWeight: W_SAME_KEY to W_ID_OTHER_QUALITY).
struct tFeatures {
    double count[kWeights] = {};
};
void addNameFeatures(const tNameEvidence& names, tFeatures& features);
// What features weigh: each count times its weight.
double weighFeatures(const tFeatures& features, const tEvidenceWeights& weights);

// What a channel's names weigh for a service, and what its programmes do.
double nameWeight(const tNameEvidence& names, const tEvidenceWeights& weights);
double airWeight(const tAirWeight& air, const tEvidenceWeights& weights);
// Of what features weigh, what says the channel is another feed of the
// service's channel (in a picture quality the box lacks, for another
// country or region, at another time; on a site of another country, which
// may list that country's feed): against "none of these", the programmes count
// only up to a cap beside it, for such a feed airs what the service does.
double feedWeight(const tFeatures& features, const tEvidenceWeights& weights);

#endif
