/*
 * Turns what a comparison of names found into a score, as a sum of counts times weights. A
 * tFeatures holds one count per weight; addNameFeatures fills the names' part, and weighFeatures
 * multiplies and adds. The weights come in as a parameter, so a caller can score with
 * fittedWeights or with a set of its own. The tables of names, the fitted values and the counts
 * share tWeight's order, so a change to that enum has to be carried through all of them.
 */
#include "map/evidence.h"

#include <algorithm>

#include "map/evidenceweights.h"

namespace {

// The kinds' names, in their enums' orders.
const char* const kLinkNames[] = {"same",   "number",       "joined",  "spelling",
                                  "prefix", "abbreviation", "initials"};
const char* const kLoneNames[] = {"channel",      "link",      "platform", "home", "foreign",
                                  "feed",         "temporary", "brand",    "one",  "number",
                                  "large-number", "trailing",  "naming",   "other"};
// No assert guards this table or the next: their 4 and 6 entries must match the gaps after
// W_QUALITY and W_REGION and the loops in weightName.
const char* const kQualityNames[] = {"same", "unsaid", "guide-higher", "guide-lower"};
const char* const kRegionNames[] = {"none",       "same",         "stream",
                                    "guide-only", "service-only", "other"};
static_assert(sizeof(kLinkNames) / sizeof(kLinkNames[0]) == kWordLinks, "a name for each link");
static_assert(sizeof(kLoneNames) / sizeof(kLoneNames[0]) == kLoneWords, "a name for each kind");

}  // namespace

const tEvidenceWeights& fittedWeights() {
    static const tEvidenceWeights weights = [] {
        tEvidenceWeights w{};
        // Only the number of values is checked; two swapped values would still compile and weigh
        // the wrong evidence.
        static_assert(sizeof(kFittedWeights) / sizeof(kFittedWeights[0]) == kWeights,
                      "a fitted value for every weight");
        std::copy(std::begin(kFittedWeights), std::end(kFittedWeights), w.w);
        return w;
    }();
    return weights;
}

const char* weightName(size_t weight) {
    static std::string names[kWeights];
    // W_SAME_KEY is index 0 and its name is not empty, so an empty first entry means the table is
    // still to be filled. The strings stay unchanged afterwards, which keeps the returned pointers
    // valid.
    if (names[0].empty()) {
        names[W_SAME_KEY] = "same-key";
        names[W_WORDS_AGREE] = "words-agree";
        for (size_t i = 0; i < kWordLinks; ++i)
            names[W_LINK + i] = std::string("link-") + kLinkNames[i];
        names[W_GUIDE_SHORTENS] = "guide-shortens";
        for (size_t i = 0; i < kLoneWords; ++i) {
            names[W_GUIDE_LONE + i] = std::string("guide-lone-") + kLoneNames[i];
            names[W_SERVICE_LONE + i] = std::string("service-lone-") + kLoneNames[i];
        }
        names[W_FIRST_UNLINKED] = "first-unlinked";
        for (size_t i = 0; i < 4; ++i)
            names[W_QUALITY + i] = std::string("quality-") + kQualityNames[i];
        names[W_OTHER_TIMESHIFT] = "other-timeshift";
        names[W_OTHER_RADIO] = "other-radio";
        for (size_t i = 0; i < 6; ++i)
            names[W_REGION + i] = std::string("region-") + kRegionNames[i];
        names[W_ID_NAME] = "id-name";
        names[W_FOREIGN_ID] = "foreign-id";
        names[W_FOREIGN_SITE] = "foreign-site";
        names[W_ID_OTHER_QUALITY] = "id-other-quality";
        names[W_AIR_SCALE] = "air-scale";
        names[W_AIR_CAP] = "air-cap";
        names[W_CONFIDENT] = "confident";
        names[W_MARGIN] = "margin";
    }
    return weight < kWeights ? names[weight].c_str() : "";
}

// Adds to the counts without clearing them, so features set by the caller beforehand are kept.
void addNameFeatures(const tNameEvidence& names, tFeatures& features) {
    double* f = features.count;
    f[W_SAME_KEY] += names.sameKey ? 1 : 0;
    f[W_WORDS_AGREE] += names.wordsAgree() ? 1 : 0;
    for (size_t i = 0; i < kWordLinks; ++i) f[W_LINK + i] += names.links[i];
    f[W_GUIDE_SHORTENS] += names.guideShortens;
    for (size_t i = 0; i < kLoneWords; ++i) {
        f[W_GUIDE_LONE + i] += names.guideLone[i];
        f[W_SERVICE_LONE + i] += names.serviceLone[i];
    }
    f[W_FIRST_UNLINKED] += names.firstLinked ? 0 : 1;
    // One quality and one region count per comparison, the enum value being the offset into its
    // block.
    f[W_QUALITY + names.quality] += 1;
    f[W_OTHER_TIMESHIFT] += names.otherTimeshift ? 1 : 0;
    f[W_OTHER_RADIO] += names.otherRadio ? 1 : 0;
    f[W_REGION + names.region] += 1;
}

double weighFeatures(const tFeatures& features, const tEvidenceWeights& weights) {
    double sum = 0;
    // Stops before W_AIR_SCALE: from there on the entries are a scale, a cap and thresholds, not
    // weights of features.
    for (size_t i = 0; i < W_AIR_SCALE; ++i) sum += features.count[i] * weights[i];
    return sum;
}

// With the fitted weights, the same key (3) and agreeing words (8), with nothing against them,
// give 11.
double nameWeight(const tNameEvidence& names, const tEvidenceWeights& w) {
    tFeatures features;
    addNameFeatures(names, features);
    return weighFeatures(features, w);
}

// The cap is not applied here: a sum of 10 at scale 0.4 gives 4, and 100 gives 40, well above
// W_AIR_CAP.
double airWeight(const tAirWeight& air, const tEvidenceWeights& w) {
    return (air.agreeing + air.differing) * w[W_AIR_SCALE];
}

// A part of what weighFeatures already sums, not an addition to it. A higher guide quality with a
// foreign id gives -30 - 3 = -33.
double feedWeight(const tFeatures& features, const tEvidenceWeights& w) {
    // Another picture quality, country, timeshift or region of the channel:
    // feeds that air what the service does.
    static const size_t kFeedWeights[] = {W_QUALITY + QUALITY_GUIDE_HIGHER,
                                          W_GUIDE_LONE + LONE_FOREIGN,
                                          W_OTHER_TIMESHIFT,
                                          W_FOREIGN_ID,
                                          W_FOREIGN_SITE,
                                          W_REGION + REGION_OTHER};
    double sum = 0;
    for (const size_t i : kFeedWeights) sum += features.count[i] * w[i];
    return sum;
}
