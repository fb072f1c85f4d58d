// quarnel-show --html opened in a real headless browser (Debian's chromium).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "guide/ctovreldata.h"
#include "testutil.h"

namespace {

const char kChromium[] = "/usr/bin/chromium";

RunResult chromium(const TempDir& dir, std::vector<std::string> args) {
    // The profile lies in the test's own directory, so no state is shared with another run or with
    // a user's browser. The caller's arguments follow these, which leaves the page's address last.
    std::vector<std::string> all = {"--headless",
                                    "--no-sandbox",
                                    "--disable-gpu",
                                    "--disable-quic",
                                    "--no-first-run",
                                    "--disable-background-networking",
                                    "--disable-component-update",
                                    "--disable-sync",
                                    "--user-data-dir=" + dir.path("profile")};
    all.insert(all.end(), args.begin(), args.end());
    return runProgram(kChromium, all);
}

// The text between <pre id="result"> and </pre> of a dumped DOM.
std::string resultOf(const std::string& dom) {
    // Gives an empty string when the marker is missing, so a page that never loaded shows up as a
    // failed comparison in the test.
    const std::string open = "<pre id=\"result\">";
    const size_t begin = dom.find(open);
    if (begin == std::string::npos) return "";
    const size_t end = dom.find("</pre>", begin);
    return dom.substr(begin + open.size(), end - begin - open.size());
}

// Prepares two services with four events and the page quarnel-show makes of them. A fatal failure
// in SetUp keeps the test body from running, so the tests can rely on the page being there.
class HtmlPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(access(kChromium, X_OK), 0) << "chromium is not installed (scripts/deps.sh)";
        db = dir.path("guide.db");
        makeDatabase(db,
                     "insert into services values ('1:2:3', 'Alpha <One>', 'P');"
                     "insert into services values ('4:5:6', 'Beta', 'P');");
        // An hour ahead, so none of the events has begun when the page is made. The offsets below
        // are in seconds from here, the lengths in minutes.
        const time_t start = toMinute(time(nullptr) + 3600);
        // Alpha: a film, a 30-minute news, and an event nested in the film;
        // Beta: a title that tries to inject a script.
        writeFile(dir.path("a.txt"),
                  listingLineAt(start, {{0, "Long Film"}, {16, "Film"}}, "120") + "\n" +
                      listingLineAt(start + 7200, {{0, "News"}, {16, "News"}}, "30") + "\n" +
                      listingLineAt(start + 3600, {{0, "Inside"}, {16, "Sport"}}, "30") + "\n");
        writeFile(dir.path("b.txt"),
                  listingLineAt(start, {{0, "<script>alert(1)</script>"}}, "90") + "\n");
        // Each listing is stored by a run of its own, which names the service it belongs to.
        for (const auto& run :
             {std::make_pair("a.txt", "Alpha <One>"), std::make_pair("b.txt", "Beta")}) {
            ASSERT_EQ(
                runQuarnel({"-t", "uk_rt", "-d", db, "-f", dir.path(run.first), "-n", run.second})
                    .status,
                0);
        }
        page = dir.path("page.html");
        const RunResult show = runProgram(QUARNEL_SHOW_BIN, {"-d", db, "--html=" + page});
        ASSERT_EQ(show.status, 0) << show.err;
    }

    // Declared first, so UTC is in force before SetUp works out times and starts the programs.
    ScopedTimeZone utc{"UTC"};
    TempDir dir;
    std::string db, page;
};

// A colour's CIELAB coordinates (D65) as `vision` sees it: linear RGB
// through Machado, Oliveira and Fernandes' (2009) matrix of full severity.
std::array<double, 3> labAs(const std::array<int, 3>& rgb, const double (&vision)[3][3]) {
    double linear[3], seen[3];
    for (int i = 0; i < 3; ++i) {
        const double c = rgb[static_cast<size_t>(i)] / 255.0;
        // Undoes the sRGB curve, which is a straight line near black: 10 becomes 0.0392 and then
        // 0.0030, while 255 becomes 1.
        linear[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    // Clamped because the matrices can leave the range: for protanopia pure green gives a red of
    // 1.053 and pure blue one of -0.205.
    for (int i = 0; i < 3; ++i)
        seen[i] = std::min(1.0, std::max(0.0, vision[i][0] * linear[0] + vision[i][1] * linear[1] +
                                                  vision[i][2] * linear[2]));
    // Divided by the D65 white point, so that white comes out near 1 on each axis and gets a
    // lightness of 100 with hardly any colour.
    const double x = (0.4124 * seen[0] + 0.3576 * seen[1] + 0.1805 * seen[2]) / 0.95047;
    const double y = 0.2126 * seen[0] + 0.7152 * seen[1] + 0.0722 * seen[2];
    const double z = (0.0193 * seen[0] + 0.1192 * seen[1] + 0.9505 * seen[2]) / 1.08883;
    const auto f = [](double t) {
        // The cube root is too steep near zero, so small values use a line that meets it at
        // 216/24389. Black gives 16/116 and with it a lightness of 0.
        return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
    };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// The legend's colours as the browser computes them stay apart for every
// reader, those with the common colour-vision deficiencies too; the axis
// says the day at its left edge; a page of one service says "1 service".
TEST_F(HtmlPageTest, ColoursStayApartForEveryVisionAndTheAxisSaysItsDay) {
    // Limited to Beta, which has a single event, so the heading has to use both singular forms.
    const std::string one = dir.path("one.html");
    ASSERT_EQ(runProgram(QUARNEL_SHOW_BIN, {"-d", db, "-r", "4:5:6", "--html=" + one}).status, 0);
    // The outer page waits for the frame to load and copies what it finds into the result element,
    // from where the dumped DOM brings it back to the test.
    writeFile(dir.path("colours.html"), R"(<!DOCTYPE html><html><body><pre id="result"></pre>
<iframe id="page" src="one.html" style="width:1400px;height:900px"></iframe>
<script>
document.getElementById('page').addEventListener('load', function () {
  var doc = this.contentDocument, lines = [];
  doc.querySelectorAll('.legend i').forEach(function (swatch) {
    lines.push(getComputedStyle(swatch).backgroundColor);
  });
  lines.push('first tick=' + doc.querySelector('.tick').textContent);
  lines.push('heading=' + doc.querySelector('h1').textContent);
  document.getElementById('result').textContent = lines.join('\n');
});
</script></body></html>)");
    const RunResult run =
        chromium(dir, {"--allow-file-access-from-files", "--virtual-time-budget=10000",
                       "--dump-dom", "file://" + dir.path("colours.html")});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(resultOf(run.out));
    std::vector<std::array<int, 3>> colours;
    std::string line, firstTick, heading;
    while (std::getline(lines, line)) {
        std::array<int, 3> rgb;
        // Matches opaque colours only: a transparent swatch reads "rgba(...)", is not collected,
        // and makes the count below fail.
        if (sscanf(line.c_str(), "rgb(%d, %d, %d)", &rgb[0], &rgb[1], &rgb[2]) == 3) {
            colours.push_back(rgb);
        } else if (line.compare(0, 11, "first tick=") == 0) {
            firstTick = line.substr(11);
        } else if (line.compare(0, 8, "heading=") == 0) {
            heading = line.substr(8);
        }
    }
    // Twelve genres, the problem red and the green of now.
    ASSERT_EQ(colours.size(), 14u) << run.out;
    // Drops the last swatch, the green of now, from the comparison. The other 13 make 78 pairs,
    // each checked under four kinds of vision.
    colours.pop_back();
    // In the order of kNames. The identity stands for normal vision, and the rows of each matrix
    // add up to about 1, so greys look the same to everyone.
    static const double kVisions[4][3][3] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0.152286, 1.052583, -0.204868},
         {0.114503, 0.786281, 0.099216},
         {-0.003882, -0.048116, 1.051998}},
        {{0.367322, 0.860646, -0.227968},
         {0.280085, 0.672501, 0.047413},
         {-0.011820, 0.042940, 0.968881}},
        {{1.255528, -0.076749, -0.178779},
         {-0.078411, 0.930809, 0.147602},
         {0.004733, 0.691367, 0.303900}},
    };
    const char* const kNames[4] = {"normal vision", "protanopia", "deuteranopia", "tritanopia"};
    for (int v = 0; v < 4; ++v) {
        for (size_t a = 0; a < colours.size(); ++a) {
            for (size_t b = a + 1; b < colours.size(); ++b) {
                const std::array<double, 3> la = labAs(colours[a], kVisions[v]);
                const std::array<double, 3> lb = labAs(colours[b], kVisions[v]);
                // The plain distance in CIELAB: two greys with lightness 50 and 60 are 10 apart
                // and would fail the limit of 12.
                const double apart =
                    std::sqrt(std::pow(la[0] - lb[0], 2) + std::pow(la[1] - lb[1], 2) +
                              std::pow(la[2] - lb[2], 2));
                EXPECT_GE(apart, 12.0) << kNames[v] << ": colours " << a << " and " << b;
            }
        }
    }
    // "Sun 03 Jan 08:00": a day, a date and a month before the hour.
    int date = 0, hour = 0;
    char weekday[8] = "", month[8] = "";
    // All four values have to be read. A bare "08:00" would give "08:" as the weekday and 0 as the
    // date and then end, so the result would be 2. The width of 3 keeps both words within their
    // buffers.
    EXPECT_EQ(sscanf(firstTick.c_str(), "%3s %d %3s %d:00", weekday, &date, month, &hour), 4)
        << firstTick;
    EXPECT_NE(heading.find(": 1 event, 1 service, "), std::string::npos) << heading;
}

// The expected widths follow from two pixels a minute: 7200 seconds make 240, 1800 make 60 and
// 5400 make 180. Boxes come by start within a service, so "Inside" stands before "News" although
// the listing has it last, and it is the one problem because it lies within the film.
TEST_F(HtmlPageTest, OneBoxPerEventAsWideAsItLasts) {
    // A page beside it measures the grid as the browser laid it out.
    writeFile(dir.path("measure.html"), R"(<!DOCTYPE html><html><body><pre id="result"></pre>
<iframe id="page" src="page.html" style="width:1400px;height:900px"></iframe>
<script>
document.getElementById('page').addEventListener('load', function () {
  var doc = this.contentDocument, lines = [];
  doc.querySelectorAll('.ev').forEach(function (box) {
    lines.push([box.textContent, box.getBoundingClientRect().width.toFixed(1),
                box.dataset.duration, box.classList.contains('problem') ? 'problem' : 'fine',
                box.title.split('\n').length >= 3 ? box.title.split('\n')[0] : 'no details'
               ].join('|'));
  });
  lines.push('scripts=' + doc.querySelectorAll('script').length);
  lines.push('heading=' + doc.querySelector('h1').textContent);
  lines.push('rows=' + Array.prototype.map.call(doc.querySelectorAll('.name'),
                                                function (n) { return n.textContent; }).join(','));
  document.getElementById('result').textContent = lines.join('\n');
});
</script></body></html>)");
    const RunResult run =
        chromium(dir, {"--allow-file-access-from-files", "--virtual-time-budget=10000",
                       "--dump-dom", "file://" + dir.path("measure.html")});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string result = resultOf(run.out);
    // Text in a dumped DOM is escaped once more.
    const std::string expected =
        "Long Film|240.0|7200|fine|Long Film\n"
        "Inside|60.0|1800|problem|Inside\n"
        "News|60.0|1800|fine|News\n"
        "&lt;script&gt;alert(1)&lt;/script&gt;|180.0|5400|fine|&lt;script&gt;alert(1)&lt;/"
        "script&gt;\n"
        "scripts=1\n"
        "heading=EPG cache " +
        db +
        ": 4 events, 2 services, 1 with problems\n"
        "rows=Alpha &lt;One&gt;1:2:3,Beta4:5:6";
    // One script means that the page has only its own: the title with a script tag has stayed
    // text. In the rows the service's name and its reference run together, as both are text of the
    // same element.
    EXPECT_EQ(result, expected);
}

TEST_F(HtmlPageTest, LoadsWithoutAConsoleErrorAndMakesAScreenshot) {
    // Logging to stderr puts the page's console messages there, each marked with ":CONSOLE(".
    const RunResult run =
        chromium(dir, {"--enable-logging=stderr", "--v=0", "--virtual-time-budget=5000",
                       "--dump-dom", "file://" + page});
    ASSERT_EQ(run.status, 0);
    // Shows that the page was really loaded, since an empty one would have nothing to complain
    // about either.
    EXPECT_NE(run.out.find("class=\"grid\""), std::string::npos);
    EXPECT_EQ(run.err.find(":CONSOLE("), std::string::npos) << run.err;

    // Kept in the build directory and not in the temporary one, so the picture can be looked at
    // afterwards.
    const std::string shot = QUARNEL_BUILD_DIR "/html-page.png";
    // A picture left by an earlier run would otherwise satisfy the checks below even if none was
    // taken now.
    remove(shot.c_str());
    ASSERT_EQ(
        chromium(dir, {"--window-size=1400,700", "--screenshot=" + shot, "file://" + page}).status,
        0);
    struct stat info;
    ASSERT_EQ(stat(shot.c_str(), &info), 0);
    // Only a lower bound on the size; what the picture shows is not compared.
    EXPECT_GT(info.st_size, 10000);
}

}  // namespace
