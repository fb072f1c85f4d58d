// Writes N Radio Times listing lines whose starts spread over the next
// three days (from one hour ahead), in the local time zone.
#include <cstdio>
#include <cstdlib>
#include <ctime>

// Prints one line per programme and exits with 0. An argument that atol can't read counts as 0 and
// gives empty output, not an error.
int main(int argc, char* argv[]) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s N\n", argv[0]);
        return 2;
    }
    const long n = atol(argv[1]);
    const time_t first = time(nullptr) + 3600;
    // The span is 252000 seconds, so with the one-hour lead each start falls less than 71 hours
    // from now. For 1000 lines the spacing is 252 seconds. The test on n avoids a division by
    // zero.
    const double spacing = (3 * 86400.0 - 2 * 3600) / (n > 0 ? n : 1);
    static const char* const kGenres[] = {"Film",        "Sport",    "News and Current Affairs",
                                          "Documentary", "Children", "Entertainment"};
    for (long i = 0; i < n; ++i) {
        // Multiplying afresh from i keeps the cut-off fractions from adding up.
        const time_t start = first + static_cast<time_t>(i * spacing);
        struct tm local;
        localtime_r(&start, &local);
        char date[16], clock[8];
        strftime(date, sizeof date, "%d/%m/%Y", &local);
        strftime(clock, sizeof clock, "%H:%M", &local);
        printf(
            "Programme %ld~Part %ld~%ld/12~2024~A. Director~First Actor, Second Actor~false~"
            "false~true~true~true~false~false~false~3~%d~%s~An example programme, number %ld, "
            "with a description of typical length: the presenters visit a place, talk to the "
            "people who live there and look at what has changed over the years.~false~%s~%s~"
            "%s~45\n",
            i, i % 12 + 1, i % 12 + 1, i % 3 == 0 ? 12 : 0, kGenres[i % 6], i, date, clock, clock);
    }
    return 0;
}
