/*
 * Checks how a sync configuration is read and how a grabber's command line is split into words.
 * Every test but the last writes a sync.conf into its own temporary folder, reads it into a fresh
 * tSyncConfig and checks the fields or the error. Errors are compared whole, so a change to the
 * reader's wording or line counting must be matched here. No guide is fetched and no grabber
 * started.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "sync/cgrabber.h"
#include "sync/csyncconfig.h"
#include "testutil.h"

namespace {

// A faulty configuration and the error it must give. The message begins with the line number, as
// the test puts only the path and a colon before it.
struct BadConfig {
    const char* text;
    const char* message;  // after "<file>:"
};

TEST(SyncConfig, ReadsTheExampleWithCommentsAndOrder) {
    TempDir dir;
    writeFile(dir.path("uk.map"), "a A\n");
    const std::string conf = dir.path("sync.conf");
    writeFile(conf,
              "[cache]\n"
              "database = /var/lib/receiver/epg.db\n"
              "window = 168              ; hours ahead\n"
              "state = /var/lib/quarnel\n"
              "\n"
              "[source national]         ; first wins\n"
              "url = https://guides.example/uk.xml.gz\n"
              "map = " +
                  dir.path("uk.map") +
                  "\n"
                  "[source sport]\n"
                  "grabber = tv_grab_xx --config-file /etc/quarnel/xx.conf   ; a grabber\n"
                  "shift = -60\n"
                  "[source radio-times]\n"
                  "file = /srv/listings/bbc1.txt\n"
                  "type = uk_rt\n"
                  "service = BBC ONE Lon     ; the one service\n");
    tSyncConfig config;
    std::string error;
    ASSERT_TRUE(readSyncConfig(conf, config, error)) << error;
    EXPECT_EQ(config.database, "/var/lib/receiver/epg.db");
    // Hours in the file are seconds here: 168 * 3600 = 604800, a week.
    EXPECT_EQ(config.window, 168 * 3600);
    // An ASSERT, since the checks below index the sources and would run past the end if there were
    // fewer.
    ASSERT_EQ(config.sources.size(), 3u);
    EXPECT_EQ(config.sources[0].name, "national");
    EXPECT_EQ(config.sources[0].origin, tSyncSource::URL);
    EXPECT_EQ(config.sources[0].map, dir.path("uk.map"));
    EXPECT_EQ(config.sources[1].origin, tSyncSource::GRABBER);
    EXPECT_EQ(config.sources[1].location, "tv_grab_xx --config-file /etc/quarnel/xx.conf");
    // Minutes become seconds: -60 * 60 = -3600.
    EXPECT_EQ(config.sources[1].shift, -3600);
    EXPECT_EQ(config.sources[2].type, "uk_rt");
    // Blanks inside a value stay; those before the comment go.
    EXPECT_EQ(config.sources[2].service, "BBC ONE Lon");
}

// Each mistake is said with the file and the line it is on.
TEST(SyncConfig, MistakesNameTheFileTheLineAndTheKey) {
    const std::string cache = "[cache]\ndatabase = /tmp/x.db\n";
    const BadConfig cases[] = {
        {"[cache]\ndatabase = a.db\ncolour = red\n[source a]\nfile = f\n",
         "3: unknown key 'colour' in [cache]"},
        {"[cache]\ndatabase = a.db\nwindow = 12\n[source a]\nfile = f\n",
         "3: 'window' must be a whole number from 24 to 744, not '12'"},
        {"[cache]\nwindow = 48\n[source a]\nfile = f\n", "1: 'database' is missing from [cache]"},
        {"[source a]\nfile = f\n", "0: 'database' is missing from [cache]"},
        {"[cache]\ndatabase = a.db\n[source a]\nurl = http://x/\nfile = f\n",
         "5: [source a] has more than one of url, file, grabber"},
        {"[cache]\ndatabase = a.db\n\n[source a]\nshift = 5\n",
         "4: [source a] needs one of url, file, grabber"},
        {"[cache]\ndatabase = a.db\n[source a]\nfile = f\nca_file = /no/such.pem\n",
         "5: cannot open the ca_file '/no/such.pem'"},
        {"[cache]\ndatabase = a.db\n[source a]\nfile = f\nshift = an hour\n",
         "5: 'shift' must be a whole number from -1440 to 1440, not 'an hour'"},
        {"[cache]\ndatabase = a.db\n[source ../etc]\nfile = f\n",
         "3: a source's name is letters, digits, '-', '_' and '.', not '../etc'"},
        {"[cache]\ndatabase = a.db\n[sauce a]\nfile = f\n", "4: unknown section [sauce a]"},
        {"[cache]\ndatabase = a.db\n[source a]\nfile = f\nfile = g\n",
         "5: 'file' is given twice in [source a]"},
        {"[cache]\ndatabase = a.db\n[source a]\nfile = f\ntype = uk_rt\n",
         "3: [source a] of type uk_rt needs 'service'"},
        {"[cache]\ndatabase = a.db\n[source a\nfile = f\n",
         "3: not a section, a key = value or a comment"},
        {"[cache]\ndatabase = a.db\n[source a]\nfile = f\n[cache]\nwindow = 24\n",
         "5: [cache] is given twice"},
        {"[cache]\ndatabase = a.db\n[source a]\ngrabber = \"/opt/my grabber --days 7\n",
         "4: a quote of the grabber's command line is not closed"},
    };
    TempDir dir;
    const std::string conf = dir.path("sync.conf");
    for (const BadConfig& c : cases) {
        writeFile(conf, c.text);
        tSyncConfig config;
        std::string error;
        EXPECT_FALSE(readSyncConfig(conf, config, error)) << c.text;
        EXPECT_EQ(error, conf + ":" + c.message) << c.text;
    }
}

// A line longer than a configuration's is a mistake at its own line: the
// rest of it is never read as a line of its own.
TEST(SyncConfig, ALineTooLongIsAMistakeAtItsLine) {
    TempDir dir;
    const std::string conf = dir.path("sync.conf");
    writeFile(conf, "[cache]\ndatabase = a.db\n[source a]\nfile = f ; " + std::string(5000, 'x') +
                        " window = 24\n");
    tSyncConfig config;
    std::string error;
    EXPECT_FALSE(readSyncConfig(conf, config, error));
    EXPECT_EQ(error, conf + ":4: a line longer than 4096 bytes");
}

// Paths are the configuration's: relative to its folder, wherever the sync runs.
TEST(SyncConfig, RelativePathsAreInTheConfigurationsFolder) {
    TempDir dir;
    mkdir(dir.path("etc").c_str(), 0755);
    // One folder down, so that a path resolved against the wrong folder cannot match.
    const std::string conf = dir.path("etc/sync.conf");
    writeFile(conf,
              "[cache]\ndatabase = epg.db\nstate = /var/lib/quarnel\n[source a]\nfile = "
              "guides/a.xml\nmap = uk.map\n[source b]\nurl = http://x/b.xml\n");
    tSyncConfig config;
    std::string error;
    // Neither the guide nor the map exists here, and the read must still succeed.
    ASSERT_TRUE(readSyncConfig(conf, config, error)) << error;
    EXPECT_EQ(config.database, dir.path("etc/epg.db"));
    EXPECT_EQ(config.state, "/var/lib/quarnel");
    EXPECT_EQ(config.sources[0].location, dir.path("etc/guides/a.xml"));
    EXPECT_EQ(config.sources[0].map, dir.path("etc/uk.map"));
    EXPECT_EQ(config.sources[0].mapLine, 6);
    // A url is no path, so no folder is put before it.
    EXPECT_EQ(config.sources[1].location, "http://x/b.xml");
}

// A grabber's command line may quote a word with blanks in it.
TEST(SyncConfig, GrabberWordsMayBeQuoted) {
    std::vector<std::string> words;
    // Quotes of either kind are dropped and join what touches them: 'a b'c is the one word "a bc".
    // An empty pair still counts as a word, hence five and not four.
    ASSERT_TRUE(commandWords("\"/opt/my grabber\" --days 7 'a b'c \"\"", words));
    EXPECT_EQ(words, (std::vector<std::string>{"/opt/my grabber", "--days", "7", "a bc", ""}));
}

}  // namespace
