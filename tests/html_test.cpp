// quarnel-show --html opened in a real headless browser (Debian's chromium).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "guide/ctovreldata.h"
#include "testutil.h"

namespace {

// SetUp tests this path for execute permission and chromium() runs it, so the browser has to be at
// exactly this place; PATH is not searched for another one.
const char kChromium[] = "/usr/bin/chromium";

// Puts the fixed switches first and the caller's after them, so a caller can add switches and end
// with the page address. The profile directory lies inside the test's own TempDir, which keeps a
// run from picking up settings or a lock of another browser instance. Chromium refuses to start as
// root with its sandbox on, hence --no-sandbox.
RunResult chromium(const TempDir& dir, std::vector<std::string> args) {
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
    const std::string open = "<pre id=\"result\">";
    const size_t begin = dom.find(open);
    // A dump without the element gives an empty string, which then fails the comparison in the
    // test instead of reading out of range.
    if (begin == std::string::npos) return "";
    const size_t end = dom.find("</pre>", begin);
    return dom.substr(begin + open.size(), end - begin - open.size());
}

// Prepares a finished page for each test: SetUp fills a new database, imports one listing per
// service with the importer, and lets quarnel-show write page.html from it. A fatal failure in
// SetUp keeps the test body from running, so the tests can rely on the page being there.
class HtmlPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(access(kChromium, X_OK), 0) << "chromium is not installed (scripts/deps.sh)";
        db = dir.path("guide.db");
        makeDatabase(db,
                     "insert into services values ('1:2:3', 'Alpha <One>', 'P');"
                     "insert into services values ('4:5:6', 'Beta', 'P');");
        // An hour ahead, because the importer does not store programmes that are already past. The
        // film lasts 120 minutes from here, so the event 3600 seconds later, 30 minutes long, lies
        // wholly inside it, and the news at 7200 seconds begins just as the film ends.
        const time_t start = toMinute(time(nullptr) + 3600);
        // Alpha: a film, a 30-minute news, and an event nested in the film;
        // Beta: a title that tries to inject a script.
        writeFile(dir.path("a.txt"),
                  listingLineAt(start, {{0, "Long Film"}, {16, "Film"}}, "120") + "\n" +
                      listingLineAt(start + 7200, {{0, "News"}, {16, "News"}}, "30") + "\n" +
                      listingLineAt(start + 3600, {{0, "Inside"}, {16, "Sport"}}, "30") + "\n");
        writeFile(dir.path("b.txt"),
                  listingLineAt(start, {{0, "<script>alert(1)</script>"}}, "90") + "\n");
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

    ScopedTimeZone utc{"UTC"};
    TempDir dir;
    std::string db, page;
};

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
    // A file page may not look into another file's frame by default, so contentDocument needs
    // --allow-file-access-from-files. The virtual time budget lets the frame load and the script
    // fill the result before the DOM is dumped.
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
    // The widths come to two pixels a minute: 7200 seconds are 120 minutes and 240.0 pixels, 1800
    // seconds are 60.0. The nested event stands second though its line came last in the listing,
    // and it alone is marked as a problem. One script element in the whole page shows that the
    // title with a script tag stayed text.
    EXPECT_EQ(result, expected);
}

TEST_F(HtmlPageTest, LoadsWithoutAConsoleErrorAndMakesAScreenshot) {
    const RunResult run =
        chromium(dir, {"--enable-logging=stderr", "--v=0", "--virtual-time-budget=5000",
                       "--dump-dom", "file://" + page});
    ASSERT_EQ(run.status, 0);
    // Shows that the grid was really loaded; an empty page would also log no console error and
    // pass the next check.
    EXPECT_NE(run.out.find("class=\"grid\""), std::string::npos);
    EXPECT_EQ(run.err.find(":CONSOLE("), std::string::npos) << run.err;

    const std::string shot = QUARNEL_BUILD_DIR "/html-page.png";
    // The picture lies in the build directory and outlives the test, so an old one must go first,
    // or stat would find it even if this run wrote nothing.
    remove(shot.c_str());
    ASSERT_EQ(
        chromium(dir, {"--window-size=1400,700", "--screenshot=" + shot, "file://" + page}).status,
        0);
    struct stat info;
    ASSERT_EQ(stat(shot.c_str(), &info), 0);
    EXPECT_GT(info.st_size, 10000);
}

}  // namespace
