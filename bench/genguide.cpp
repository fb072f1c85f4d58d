// Writes an XMLTV guide of about MB megabytes to standard output: as many
// channels as it takes, each with a programme every 30 minutes for 14 days
// from the last full hour, in the shape real grabbers write.
//   quarnel-genguide MB
//   quarnel-genguide 0 CHANNELS [changed | oneday] [days=N] [interleaved]
// The second form writes exactly CHANNELS channels, for N days (default 14);
// "changed" writes the next day's version of the same guide: on every
// channel a 15-minute news at the 21st slot moves the rest of the day by 15
// minutes, and every seventh programme has a new description; "oneday"
// writes the same guide with one day in seven changed: every programme of
// its fourth day (and of every seventh day after it) has a new description;
// "interleaved"
// writes the programmes in time order across channels instead of channel by
// channel.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

void xmltvTime(time_t t, char* out, size_t size) {
    struct tm utc;
    gmtime_r(&t, &utc);
    strftime(out, size, "%Y%m%d%H%M%S +0000", &utc);
}

}  // namespace

namespace {

long long gWritten = 0;
// Whether one day in seven has new descriptions ("oneday").
bool gOneDay = false;

// One programme of channel `c` in slot `i` (and the news before it in the changed guide).
void writeProgramme(time_t first, long c, int i, bool changed) {
    char start[32], stop[32];
    // The changed guide: news in slot 20, everything after it 15 minutes later.
    const int shift = changed && i > 20 ? 900 : 0;
    const int endShift = changed && i >= 20 ? 900 : 0;
    xmltvTime(first + i * 1800 + shift, start, sizeof start);
    xmltvTime(first + (i + 1) * 1800 + endShift, stop, sizeof stop);
    if (changed && i == 20) {
        char newsStop[32];
        xmltvTime(first + i * 1800 + 900, newsStop, sizeof newsStop);
        gWritten += printf(
            "  <programme start=\"%s\" stop=\"%s\" channel=\"ch%ld.example\">\n"
            "    <title lang=\"en\">News</title>\n  </programme>\n",
            start, newsStop, c);
        xmltvTime(first + i * 1800 + 900, start, sizeof start);
    }
    const char* extra =
        (changed && i % 7 == 0) || (gOneDay && i / 48 % 7 == 3) ? " Now with an update." : "";
    gWritten += printf(
        "  <programme start=\"%s\" stop=\"%s\" channel=\"ch%ld.example\">\n"
        "    <title lang=\"en\">Programme %d</title>\n"
        "    <sub-title lang=\"en\">Part %d</sub-title>\n"
        "    <desc lang=\"en\">An example programme, number %d, with a description of "
        "typical length: the presenters visit a place, talk to the people who live "
        "there &amp; look at what has changed over the years.%s</desc>\n"
        "    <category lang=\"en\">Documentary</category>\n"
        "    <episode-num system=\"xmltv_ns\">2.%d/12.</episode-num>\n"
        "    <rating system=\"BBFC\"><value>12</value></rating>\n"
        "  </programme>\n",
        start, stop, c, i, i % 12 + 1, i, extra, i % 12);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s MB | %s 0 CHANNELS [changed | oneday] [days=N] [interleaved]\n",
                argv[0], argv[0]);
        return 2;
    }
    const bool fixedChannels = argc >= 3;
    bool changed = false, interleaved = false;
    int days = 14;
    for (int a = 3; a < argc; ++a) {
        if (strcmp(argv[a], "changed") == 0) {
            changed = true;
        } else if (strcmp(argv[a], "oneday") == 0) {
            gOneDay = true;
        } else if (strcmp(argv[a], "interleaved") == 0) {
            interleaved = true;
        } else if (strncmp(argv[a], "days=", 5) == 0) {
            days = atoi(argv[a] + 5);
        } else {
            fprintf(stderr, "unknown argument '%s'\n", argv[a]);
            return 2;
        }
    }
    const long long target = fixedChannels ? LLONG_MAX : atoll(argv[1]) * 1000000LL;
    const time_t first = time(nullptr) / 3600 * 3600;
    const int perChannel = days * 48;
    gWritten = printf("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n");
    // Fewer than 400 bytes a programme would not reach the size.
    const long channels =
        fixedChannels ? atol(argv[2]) : static_cast<long>(target / (400LL * perChannel)) + 1;
    for (long c = 0; c < channels; ++c) {
        gWritten += printf(
            "  <channel id=\"ch%ld.example\"><display-name>Channel %ld</display-name>"
            "</channel>\n",
            c, c);
    }
    if (interleaved) {
        for (int i = 0; i < perChannel; ++i)
            for (long c = 0; c < channels; ++c) writeProgramme(first, c, i, changed);
    } else {
        for (long c = 0; c < channels && gWritten < target; ++c)
            for (int i = 0; i < perChannel; ++i) writeProgramme(first, c, i, changed);
    }
    printf("</tv>\n");
    return 0;
}
