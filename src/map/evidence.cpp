#include "map/evidence.h"

#include <algorithm>

#include "map/evidenceweights.h"

namespace {

const char* const kLinkNames[kWordLinks] = {"same",   "number",       "joined",  "spelling",
                                            "prefix", "abbreviation", "initials"};
const char* const kLoneNames[kLoneWords] = {"channel", "link",      "platform", "home",
                                            "foreign", "temporary", "brand",    "one",
                                            "number",  "trailing",  "other"};
const char* const kQualityNames[4] = {"same", "unsaid", "guide-higher", "guide-lower"};
const char* const kRegionNames[6] = {"none",       "same",         "stream",
                                     "guide-only", "service-only", "other"};

}  // namespace

const tEvidenceWeights& fittedWeights() {
    static const tEvidenceWeights weights = [] {
        tEvidenceWeights w{};
        static_assert(sizeof(kFittedWeights) / sizeof(kFittedWeights[0]) == kWeights,
                      "a fitted value for every weight");
        std::copy(std::begin(kFittedWeights), std::end(kFittedWeights), w.w);
        return w;
    }();
    return weights;
}

const char* weightName(size_t weight) {
    static std::string names[kWeights];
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
        names[W_AIR_SCALE] = "air-scale";
        names[W_AIR_CAP] = "air-cap";
        names[W_CONFIDENT] = "confident";
        names[W_MARGIN] = "margin";
    }
    return weight < kWeights ? names[weight].c_str() : "";
}

double nameWeight(const tNameEvidence& names, const tEvidenceWeights& w) {
    double sum = names.sameKey ? w[W_SAME_KEY] : 0;
    if (names.wordsAgree()) sum += w[W_WORDS_AGREE];
    for (size_t i = 0; i < kWordLinks; ++i) sum += names.links[i] * w[W_LINK + i];
    sum += names.guideShortens * w[W_GUIDE_SHORTENS];
    for (size_t i = 0; i < kLoneWords; ++i) {
        sum += names.guideLone[i] * w[W_GUIDE_LONE + i];
        sum += names.serviceLone[i] * w[W_SERVICE_LONE + i];
    }
    if (!names.firstLinked) sum += w[W_FIRST_UNLINKED];
    sum += w[W_QUALITY + names.quality];
    if (names.otherTimeshift) sum += w[W_OTHER_TIMESHIFT];
    if (names.otherRadio) sum += w[W_OTHER_RADIO];
    sum += w[W_REGION + names.region];
    return sum;
}

double airWeight(const tAirWeight& air, const tEvidenceWeights& w) {
    // What agrees counts up to a cap: beyond it, the programmes say only
    // that the channel carries what the service does, which its copies in
    // other qualities and its simulcasts do too. What differs always counts.
    const double agreeing = std::min(air.agreeing * w[W_AIR_SCALE], w[W_AIR_CAP]);
    return agreeing + air.differing * w[W_AIR_SCALE];
}
