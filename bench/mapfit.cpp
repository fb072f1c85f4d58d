// Fits quarnel-map's evidence weights on sets of a line-up, a guide and the
// guide's true services, and scores them: the weights the matching ships
// with are this program's fit, and its held-out figures say how they fare
// where they were not fitted.
//
//   quarnel-mapfit score MANIFEST [LABEL [WEIGHTS]]
//                                            the shipped weights (or those of the file
//                                            WEIGHTS, as fit prints them) on every set;
//                                            with LABEL, the wrong and unmapped channels
//                                            of the sets whose labels hold it
//   quarnel-mapfit fit MANIFEST GROUPS [HEADER [all]]
//                                            the margins and the events' scale fitted
//                                            on the sets of GROUPS (a,b,...), scored on
//                                            every set; the fit written as the weights
//                                            header HEADER too; with "all", every
//                                            weight fitted
//
// MANIFEST has a line per set: group, label, database, guide, truth, review,
// and whether the box holds events ("events" or "names"), tab-separated. A
// set is scored as the channel-names set's score.py scores it: a confident
// line is right when every service it names is one of the channel's true
// services, wrong when it is not and names no service of a same-named
// channel of the guide.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/asciitext.h"
#include "map/cguidematcher.h"
#include "map/cmaptool.h"

namespace {

struct tSet {
    std::string group, label, db, guide, truthFile, reviewFile;
    bool events = false;
    std::vector<tBoxService> services;
    std::unique_ptr<cAirEvidence> air;
    std::vector<tGuideChannel> channels;
    std::unique_ptr<cGuideMatcher> matcher;
    std::map<std::string, std::set<std::string>> truth;
    std::map<std::string, std::set<std::string>> siblings;
    std::map<std::string, std::set<std::string>> keysOfName;
};

struct tScore {
    int right = 0, have = 0, wrong = 0, confident = 0;
    double rightRate() const { return have == 0 ? 1 : static_cast<double>(right) / have; }
    double wrongRate() const { return confident == 0 ? 0 : static_cast<double>(wrong) / confident; }
};

std::vector<std::string> split(const std::string& line, char by) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, by)) fields.push_back(field);
    return fields;
}

void readTruth(tSet& set) {
    std::ifstream truth(set.truthFile);
    std::string line;
    while (std::getline(truth, line)) {
        const std::vector<std::string> f = split(line, '\t');
        if (f.size() < 2) continue;
        std::set<std::string>& keys = set.truth[f[0]];
        if (f[1] != "-")
            for (const std::string& k : split(f[1], ',')) keys.insert(k);
    }
    std::ifstream review(set.reviewFile);
    while (std::getline(review, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> f = split(line, '\t');
        if (f.size() < 3 || f[2].empty() || f[2] == "-" || f[2] == "?") continue;
        for (const std::string& k : split(f[2], ',')) set.truth[f[0]].insert(k);
    }
}

std::string shownKey(const std::string& name) { return foldedLetters(trimBlanks(name)); }

bool load(tSet& set) {
    set.air.reset(new cAirEvidence());
    std::string error;
    if (!readBoxServices(set.db, set.services, *set.air, error) ||
        !readGuideChannels(set.guide, *set.air, set.channels, error)) {
        std::cerr << set.label << ": " << error << "\n";
        return false;
    }
    readTruth(set);
    for (const tBoxService& s : set.services) set.keysOfName[s.name].insert(s.key);
    std::map<std::string, std::vector<std::string>> byShown;
    for (const tGuideChannel& c : set.channels)
        for (const std::string& n : c.names) byShown[shownKey(n)].push_back(c.id);
    for (const tGuideChannel& c : set.channels) {
        std::set<std::string>& sib = set.siblings[c.id];
        for (const std::string& n : c.names)
            for (const std::string& other : byShown[shownKey(n)])
                if (other != c.id) sib.insert(set.truth[other].begin(), set.truth[other].end());
    }
    return true;
}

void gather(tSet& set) {
    set.matcher.reset(new cGuideMatcher(set.services, *set.air));
    set.matcher->gather(set.channels);
}

bool within(const std::set<std::string>& keys, const std::set<std::string>& of) {
    return !keys.empty() && std::includes(of.begin(), of.end(), keys.begin(), keys.end());
}

tScore scoreSet(const tSet& set, const tEvidenceWeights& weights, bool verbose = false) {
    const std::vector<tChannelMatch> matches = set.matcher->decide(weights);
    const auto names = [&](const std::set<std::string>& keys) {
        std::string text;
        for (const std::string& k : keys)
            for (const tBoxService& s : set.services)
                if (s.key == k) text += (text.empty() ? "" : ", ") + s.name + " (" + k + ")";
        return text.empty() ? std::string("-") : text;
    };
    tScore score;
    for (size_t c = 0; c < set.channels.size(); ++c) {
        const std::string& id = set.channels[c].id;
        const auto truth = set.truth.find(id);
        const bool has = truth != set.truth.end() && !truth->second.empty();
        if (has) ++score.have;
        if (verbose && has && matches[c].confident < 0)
            std::printf("  UNMAPPED %s \"%s\" (truth %s)%s\n", id.c_str(),
                        matches[c].shownName.c_str(), names(truth->second).c_str(),
                        matches[c].doubt.c_str());
        if (set.channels[c].names.empty() || matches[c].confident < 0) continue;
        ++score.confident;
        const std::string text =
            cMapTool::serviceText(set.services, static_cast<size_t>(matches[c].confident));
        std::set<std::string> named;
        const auto byName = set.keysOfName.find(text);
        if (byName != set.keysOfName.end() &&
            set.services[static_cast<size_t>(matches[c].confident)].key != text)
            named = byName->second;
        else
            named.insert(text);
        if (has && within(named, truth->second)) {
            ++score.right;
        } else if (!within(named, set.siblings.at(id))) {
            ++score.wrong;
            if (verbose)
                std::printf("  WRONG %s \"%s\" -> %s (truth %s); %s\n", id.c_str(),
                            matches[c].shownName.c_str(), names(named).c_str(),
                            has ? names(truth->second).c_str() : "-", matches[c].evidence.c_str());
        }
    }
    return score;
}

std::vector<tScore> scoreAll(const std::vector<tSet*>& sets, const tEvidenceWeights& weights) {
    std::vector<tScore> scores(sets.size());
    std::vector<std::thread> threads;
    const size_t workers = std::max(1u, std::thread::hardware_concurrency());
    for (size_t w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            for (size_t i = w; i < sets.size(); i += workers)
                scores[i] = scoreSet(*sets[i], weights);
        });
    }
    for (std::thread& t : threads) t.join();
    return scores;
}

// What the choice of thresholds maximises: the share of channels mapped
// right, less a heavy price for each confident line wrong beyond what the
// goals allow (1% by names alone, 0.5% with the box's events).
double objective(const std::vector<tSet*>& sets, const std::vector<tScore>& scores) {
    double sum = 0;
    for (size_t i = 0; i < sets.size(); ++i) {
        const double allowed = sets[i]->events ? 0.004 : 0.008;
        sum += scores[i].rightRate() - 8 * std::max(0.0, scores[i].wrongRate() - allowed) -
               2 * scores[i].wrongRate();
    }
    return sum / static_cast<double>(sets.size());
}

// Whether weights keep the order evidence must have: a word linked as the
// same word is the reference, and no other link counts for more; a word
// one name lacks, a shortening by the guide and each marker that differs
// count against, and the reference levels (the same quality, no region)
// for nothing.
void makeAdmissible(tEvidenceWeights& w) {
    w[W_LINK + LINK_SAME] = 0;
    w[W_QUALITY + QUALITY_SAME] = 0;
    w[W_REGION + REGION_NONE] = 0;
    for (size_t i = W_LINK + 1; i < W_LINK + kWordLinks; ++i) w[i] = std::min(w[i], 0.0);
    for (size_t i = W_GUIDE_SHORTENS; i <= W_FIRST_UNLINKED; ++i) w[i] = std::min(w[i], 0.0);
    for (const size_t i :
         {W_QUALITY + QUALITY_UNSAID, W_QUALITY + QUALITY_GUIDE_HIGHER,
          W_QUALITY + QUALITY_GUIDE_LOWER, size_t(W_OTHER_TIMESHIFT), size_t(W_OTHER_RADIO),
          W_REGION + REGION_GUIDE_ONLY, W_REGION + REGION_SERVICE_ONLY, W_REGION + REGION_OTHER,
          size_t(W_ID_NAME), size_t(W_FOREIGN_ID), size_t(W_FOREIGN_SITE),
          size_t(W_ID_OTHER_QUALITY)})
        w[i] = std::min(w[i], 0.0);
    w[W_REGION + REGION_OTHER] =
        std::min(w[W_REGION + REGION_OTHER], w[W_REGION + REGION_GUIDE_ONLY]);
    w[W_REGION + REGION_SAME] = std::max(w[W_REGION + REGION_SAME], 0.0);
    w[W_REGION + REGION_STREAM] = std::max(w[W_REGION + REGION_STREAM], 0.0);
    w[W_SAME_KEY] = std::max(w[W_SAME_KEY], 0.0);
    w[W_WORDS_AGREE] = std::max(w[W_WORDS_AGREE], 0.0);
}

// What the fitting tries: the margins a confident line must clear ("none
// of these", the next service), and what the box's events count for.
const double kConfidents[] = {3, 4, 5, 6, 7, 8, 10, 12};
const double kMargins[] = {1, 1.5, 2, 3, 4, 6};
const double kAirScales[] = {0.2, 0.3, 0.4, 0.6};
const double kAirCaps[] = {8, 12, 16, 24};

// Fits the margins and the events' scale and cap on `sets`: the
// combination the decisions do best with. The names' weights are the
// log-odds the code gives them; fitting them too (`all`) tunes each in
// turn, which fits the sets it sees better and the others worse.
tEvidenceWeights fit(const std::vector<tSet*>& sets, const tEvidenceWeights& start, bool all) {
    tEvidenceWeights best = start;
    double bestValue = -1e9;
    for (const double scale : kAirScales) {
        for (const double cap : kAirCaps) {
            for (const double confident : kConfidents) {
                for (const double margin : kMargins) {
                    tEvidenceWeights trial = start;
                    trial[W_AIR_SCALE] = scale;
                    trial[W_AIR_CAP] = cap;
                    trial[W_CONFIDENT] = confident;
                    trial[W_MARGIN] = margin;
                    const double value = objective(sets, scoreAll(sets, trial));
                    if (value > bestValue) bestValue = value, best = trial;
                }
            }
        }
    }
    std::fprintf(stderr, "margins and events: %.5f\n", bestValue);
    for (int pass = 0; all && pass < 6; ++pass) {
        bool improved = false;
        for (size_t w = 0; w < W_AIR_SCALE; ++w) {
            const double value = best[w];
            for (const double trialValue : {value * 0.5, value * 0.75, value * 1.25, value * 1.5,
                                            value * 2, value - 1, value + 1}) {
                tEvidenceWeights trial = best;
                trial[w] = trialValue;
                tEvidenceWeights admissible = trial;
                makeAdmissible(admissible);
                if (std::memcmp(&admissible, &trial, sizeof trial) != 0) continue;
                const double v = objective(sets, scoreAll(sets, trial));
                if (v > bestValue + 1e-9) {
                    bestValue = v;
                    best = trial;
                    improved = true;
                }
            }
        }
        std::fprintf(stderr, "weights, pass %d: %.5f\n", pass + 1, bestValue);
        if (!improved) break;
    }
    return best;
}

void report(const std::vector<tSet*>& sets, const tEvidenceWeights& weights,
            const std::set<std::string>& fitted) {
    const std::vector<tScore> scores = scoreAll(sets, weights);
    struct tWorst {
        double right = 1, wrong = 0;
    };
    std::map<std::string, tWorst> worst;
    for (size_t i = 0; i < sets.size(); ++i) {
        const tScore& s = scores[i];
        std::printf("%-8s %-48s %4d/%-4d right (%5.1f%%)  %3d/%-4d wrong (%4.1f%%)\n",
                    fitted.count(sets[i]->group) ? "fitted" : "held-out", sets[i]->label.c_str(),
                    s.right, s.have, 100 * s.rightRate(), s.wrong, s.confident,
                    100 * s.wrongRate());
        const std::string kind = std::string(fitted.count(sets[i]->group) ? "fitted" : "held-out") +
                                 " " + sets[i]->group +
                                 (sets[i]->events ? " with events" : " by names");
        tWorst& w = worst[kind];
        w.right = std::min(w.right, s.rightRate());
        w.wrong = std::max(w.wrong, s.wrongRate());
    }
    for (const auto& w : worst)
        std::printf("worst, %s: %.1f%% right, %.1f%% wrong\n", w.first.c_str(),
                    100 * w.second.right, 100 * w.second.wrong);
}

bool readWeights(const std::string& file, tEvidenceWeights& weights) {
    std::ifstream in(file);
    std::string name;
    double value;
    while (in >> name >> value) {
        size_t w = 0;
        while (w < kWeights && name != weightName(w)) ++w;
        if (w == kWeights) {
            std::cerr << file << ": no weight '" << name << "'\n";
            return false;
        }
        weights[w] = value;
    }
    return true;
}

// The weights as src/map/evidenceweights.h holds them.
bool writeHeader(const std::string& file, const tEvidenceWeights& weights) {
    std::ofstream out(file);
    out << "#ifndef QUARNEL_EVIDENCEWEIGHTS_H\n#define QUARNEL_EVIDENCEWEIGHTS_H\n\n"
           "// The evidence weights (evidence.h) in tWeight's order, as bench/mapfit.py\n"
           "// fits them on the development line-ups and guides.\n"
           "// clang-format off\ninline constexpr double kFittedWeights[] = {\n";
    for (size_t w = 0; w < kWeights; ++w) {
        char value[32];
        std::snprintf(value, sizeof value, "%g,", weights[w]);
        char line[96];
        std::snprintf(line, sizeof line, "    %-8s // %s\n", value, weightName(w));
        out << line;
    }
    out << "};\n// clang-format on\n\n#endif\n";
    return static_cast<bool>(out);
}

void printWeights(const tEvidenceWeights& weights) {
    for (size_t w = 0; w < kWeights; ++w) std::printf("%-24s %g\n", weightName(w), weights[w]);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3 || (std::string(argv[1]) != "score" && std::string(argv[1]) != "fit") ||
        (std::string(argv[1]) == "fit" && argc < 4)) {
        std::cerr << "usage: quarnel-mapfit score MANIFEST | fit MANIFEST GROUPS\n";
        return 2;
    }
    std::vector<std::unique_ptr<tSet>> owned;
    std::ifstream manifest(argv[2]);
    std::string line;
    while (std::getline(manifest, line)) {
        const std::vector<std::string> f = split(line, '\t');
        if (f.size() < 7) continue;
        owned.emplace_back(new tSet());
        tSet& set = *owned.back();
        set.group = f[0];
        set.label = f[1];
        set.db = f[2];
        set.guide = f[3];
        set.truthFile = f[4];
        set.reviewFile = f[5];
        set.events = f[6] == "events";
    }
    std::vector<tSet*> sets;
    for (auto& s : owned) sets.push_back(s.get());
    // The database is read through one connection at a time; the gathering
    // goes on side by side.
    for (tSet* set : sets)
        if (!load(*set)) return 1;
    std::vector<std::thread> threads;
    for (tSet* set : sets) threads.emplace_back([set] { gather(*set); });
    for (std::thread& t : threads) t.join();
    if (std::string(argv[1]) == "score") {
        tEvidenceWeights weights = fittedWeights();
        if (argc > 4 && !readWeights(argv[4], weights)) return 2;
        if (argc > 3) {
            for (const tSet* set : sets) {
                if (set->label.find(argv[3]) == std::string::npos) continue;
                std::printf("%s\n", set->label.c_str());
                scoreSet(*set, weights, true);
            }
        }
        report(sets, weights, {});
        return 0;
    }
    std::set<std::string> groups;
    for (const std::string& g : split(argv[3], ',')) groups.insert(g);
    std::vector<tSet*> training;
    for (tSet* s : sets)
        if (groups.count(s->group)) training.push_back(s);
    const bool all = argc > 5 && std::string(argv[5]) == "all";
    const tEvidenceWeights fitted = fit(training, fittedWeights(), all);
    printWeights(fitted);
    if (argc > 4 && !writeHeader(argv[4], fitted)) return 1;
    report(sets, fitted, groups);
    return 0;
}
