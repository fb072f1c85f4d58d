#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "dvbdecode.h"
#include "hostileguides.h"
#include "sync/csourcefetcher.h"
#include "synctestutil.h"
#include "testutil.h"

namespace {

// A URL in the journal: a login and a query (which may hold a key) left out.
TEST(ShownUrl, LeavesOutTheLoginAndTheQuery) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://guides.example/uk.xml.gz", "'https://guides.example/uk.xml.gz'"},
        {"https://me:secret@guides.example/uk.xml", "'https://guides.example/uk.xml'"},
        {"https://guides.example/get?key=123&day=1", "'https://guides.example/get?…'"},
        {"http://a@b@host:8080/x#part", "'http://host:8080/x'"},
        {"https://host/path/with@sign", "'https://host/path/with@sign'"},
        {"http://me:pw@host/uk.xml?key=s3cret", "'http://host/uk.xml?…'"},
    };
    for (const auto& c : cases) EXPECT_EQ(shownUrl(c.first), c.second) << c.first;
}

TEST_F(SyncTest, TheFirstGuideWinsAndALaterOneFillsItsGaps) {
    writeFile(dir.path("national.xml"), xmltvGuide(base, {{"Alpha", 0, 1, "News"},
                                                          {"Alpha", 1, 1, "Film"},
                                                          {"Beta", 0, 2, "Play"}}));
    // Sport overlaps the film and adds a match after it, and a channel of its
    // own; its channels' programmes are not together, so it is read twice.
    writeFile(dir.path("sport.xml"), xmltvGuide(base, {{"Alpha", 1.5, 1, "Cup"},
                                                       {"Gamma", 0, 1, "Golf"},
                                                       {"Alpha", 2, 1, "Match"}}));
    configure("[source national]\nfile = " + dir.path("national.xml") +
              "\n[source sport]\nfile = " + dir.path("sport.xml") + "\n");
    const RunResult run = sync({"-v"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(starts("1:1:1"), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(starts("2:2:2"), (std::vector<double>{0}));
    EXPECT_EQ(starts("3:3:3"), (std::vector<double>{0}));
    EXPECT_NE(run.out.find("national: file changed, 3 programmes for 2 services, 0 of them lost"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("sport: file changed, 3 programmes for 2 services, 1 of them lost"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Stored 3 services: 5 new"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nAlpha: 3 new, 0 updated, 0 unchanged, 0 removed\n"),
              std::string::npos)
        << run.out;

    // Alone, a guide goes to the cache service by service, read twice all the
    // same: the film it overlaps goes, the news before it stays.
    configure("[source sport]\nfile = " + dir.path("sport.xml") + "\n");
    const RunResult alone = sync({"--force"});
    EXPECT_EQ(alone.status, 0) << alone.out << alone.err;
    EXPECT_EQ(starts("1:1:1"), (std::vector<double>{0, 1.5, 2}));
    EXPECT_EQ(starts("3:3:3"), (std::vector<double>{0}));
    EXPECT_NE(alone.out.find("sport: file unchanged, 3 programmes for 2 services\n"),
              std::string::npos)
        << alone.out;

    // First, the guide read twice is held as it is read the second time;
    // the news before its programmes still fills.
    configure("[source sport]\nfile = " + dir.path("sport.xml") +
              "\n[source national]\nfile = " + dir.path("national.xml") + "\n");
    const RunResult first = sync({"--force", "-v"});
    EXPECT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_EQ(starts("1:1:1"), (std::vector<double>{0, 1.5, 2}));
    EXPECT_EQ(starts("2:2:2"), (std::vector<double>{0}));
    EXPECT_EQ(starts("3:3:3"), (std::vector<double>{0}));
    EXPECT_NE(first.out.find("national: file changed, 3 programmes for 2 services, 1 of them lost"),
              std::string::npos)
        << first.out;
}

// A source's language and authority, as quarnel -l and -a take them: the
// texts of the language asked for, CRIDs of its programme ids; another
// language the next night rewrites the texts under the same event ids.
TEST_F(SyncTest, ASourceReadsInItsLanguageWithItsAuthority) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n"
        "<channel id=\"Alpha\"><display-name>Alpha</display-name></channel>\n";
    const char* const titles[][2] = {{"News", "Nachrichten"}, {"Weather", "Wetter"}};
    for (int i = 0; i < 2; ++i)
        xml += "<programme start=\"" + xmltvTime(base + i * 3600) + "\" stop=\"" +
               xmltvTime(base + (i + 1) * 3600) + "\" channel=\"Alpha\"><title lang=\"en\">" +
               titles[i][0] + "</title><title lang=\"de\">" + titles[i][1] +
               "</title><episode-num system=\"dd_progid\">SH0000000" + std::to_string(i) +
               ".0000</episode-num></programme>\n";
    writeFile(dir.path("guide.xml"), xml + "</tv>\n");
    const auto night = [&](const std::string& language) {
        configure("[source guide]\nfile = " + dir.path("guide.xml") + "\nlanguage = " + language +
                  "\nauthority = example.org\n");
        const RunResult run = sync();
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        std::vector<std::string> rows;
        TestDb(db).eachRow(
            "select eventId, eitData from epgcache where serviceKey = '1:1:1' order by startTime",
            [&](sqlite3_stmt* row) {
                const DecodedEvent event = decodeEvent(TestDb::blobOf(row, 1));
                rows.push_back(std::to_string(sqlite3_column_int(row, 0)) + " " + event.language +
                               " " + event.name + " " +
                               (event.crids.empty() ? "" : event.crids[0].crid));
            });
        return rows;
    };
    EXPECT_EQ(night("de"),
              std::vector<std::string>({"1 ger Nachrichten crid://example.org/SH00000000",
                                        "2 ger Wetter crid://example.org/SH00000001"}));
    EXPECT_EQ(night("en"),
              std::vector<std::string>({"1 eng News crid://example.org/SH00000000",
                                        "2 eng Weather crid://example.org/SH00000001"}));
    configure("[source guide]\nfile = " + dir.path("guide.xml") + "\nlanguage = Deutsch\n");
    const RunResult wrong = sync();
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("'language' is a code of two or three letters"), std::string::npos)
        << wrong.err;
}

// A later guide's programmes that filled a gap of an earlier one's stay
// while it says nothing of that time: it is not their cancellation.
TEST_F(SyncTest, AQuietGuideKeepsWhatItFilled) {
    writeFile(dir.path("national.xml"),
              xmltvGuide(base, {{"Alpha", 0, 1, "News"}, {"Alpha", 3, 1, "Late"}}));
    writeFile(dir.path("sport.xml"),
              xmltvGuide(base, {{"Alpha", 1, 1, "Cup"}, {"Alpha", 2, 1, "Match"}}));
    configure("[source national]\nfile = " + dir.path("national.xml") +
              "\n[source sport]\nfile = " + dir.path("sport.xml") + "\n");
    ASSERT_EQ(sync().status, 0);
    EXPECT_EQ(starts("1:1:1"), (std::vector<double>{0, 1, 2, 3}));
    writeFile(dir.path("sport.xml"), xmltvGuide(base, {{"Alpha", 25, 1, "Tomorrow"}}));
    const RunResult run = sync();
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(starts("1:1:1"), (std::vector<double>{0, 1, 2, 3, 25}));
}

// A guide that can no longer be read leaves its services as the last run
// stored them, while the other guides' services follow their guides.
TEST_F(SyncTest, AFailedGuideLeavesItsServicesAsTheyWere) {
    writeFile(dir.path("a.xml"), xmltvGuide(base, {{"Alpha", 0, 1, "News"}}));
    writeFile(dir.path("b.xml"),
              xmltvGuide(base, {{"Beta", 0, 1, "Play"}, {"Beta", 1, 1, "Quiz"}}));
    configure("[source a]\nfile = " + dir.path("a.xml") +
              "\n[source b]\nfile = " + dir.path("b.xml") + "\n");
    ASSERT_EQ(sync().status, 0);
    const std::string betaBefore = summary("2:2:2");

    writeFile(dir.path("a.xml"), xmltvGuide(base, {{"Alpha", 0, 2, "Longer news"}}));
    writeFile(dir.path("b.xml"), "<tv><programme");
    RunResult run = sync();
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(
        run.err.find("b: failed: Unable to read XMLTV file '" + dir.path("b.xml") +
                     "': line 1: it ends inside <programme> (cut short?); nothing stored from it; "
                     "kept the cache's "
                     "programmes of its 1 service"),
        std::string::npos)
        << run.err;
    EXPECT_EQ(summary("2:2:2"), betaBefore);
    EXPECT_EQ(starts("1:1:1"), (std::vector<double>{0}));

    // Every guide failing is status 3, and nothing changes.
    unlink(dir.path("a.xml").c_str());
    const std::string alphaBefore = summary("1:1:1");
    run = sync();
    EXPECT_EQ(run.status, 3) << run.out << run.err;
    EXPECT_NE(run.err.find("a: failed: no file '" + dir.path("a.xml") + "'"), std::string::npos);
    EXPECT_EQ(summary("1:1:1"), alphaBefore);
    EXPECT_EQ(summary("2:2:2"), betaBefore);
}

TEST_F(SyncTest, ShiftMovesEveryTimeOfItsGuide) {
    writeFile(dir.path("a.xml"),
              xmltvGuide(base, {{"Alpha", 1, 1, "News"}, {"Alpha", 2, 1, "Film"}}));
    writeFile(dir.path("rt.txt"), listingLineAt(base + 3600, {{0, "Quiz"}}, "60") + "\n");
    configure("[source a]\nfile = " + dir.path("a.xml") + "\nshift = -60\n[source rt]\nfile = " +
              dir.path("rt.txt") + "\ntype = uk_rt\nservice = Beta\nshift = 30\n");
    const RunResult run = sync();
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(starts("1:1:1"), (std::vector<double>{0, 1}));
    EXPECT_EQ(starts("2:2:2"), (std::vector<double>{1.5}));
}

TEST_F(SyncTest, AGrabberIsRunWithTheBaselineOptions) {
    writeFile(dir.path("guide.xml"), xmltvGuide(base, {{"Gamma", 0, 1, "Golf"}}));
    const std::string grabber = dir.path("tv_grab_test");
    // Writes its arguments and the guide where --output says.
    writeFile(grabber, "#!/bin/sh\necho \"$@\" > " + dir.path("args") +
                           "\nwhile [ $# -gt 0 ]; do [ \"$1\" = --output ] && out=$2; shift; done\n"
                           "cp " +
                           dir.path("guide.xml") + " \"$out\"\n");
    chmod(grabber.c_str(), 0755);
    const std::string failing = dir.path("tv_grab_broken");
    writeFile(failing, "#!/bin/sh\necho 'cannot reach the listings site' >&2\nexit 3\n");
    chmod(failing.c_str(), 0755);
    configure("[source grabbed]\ngrabber = " + grabber + " --config-file x.conf\n", 168);
    RunResult run = sync();
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(readFile(dir.path("args")),
              "--config-file x.conf --days 7 --quiet --output " + state + "/grabbed.new\n");
    EXPECT_EQ(starts("3:3:3"), (std::vector<double>{0}));

    // The same output again is nothing new to store.
    run = sync({"-v"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("nothing to do"), std::string::npos) << run.out;

    // A grabber that fails leaves its last good copy to be read.
    configure("[source grabbed]\ngrabber = " + failing + "\n", 168);
    run = sync();
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("grabbed: failed: the grabber exited with status 3: cannot reach the "
                           "listings site; read its last good copy of "),
              std::string::npos)
        << run.err;
    EXPECT_EQ(starts("3:3:3"), (std::vector<double>{0}));
}

TEST_F(SyncTest, StatusesLockJournalAndStatusFile) {
    writeFile(dir.path("a.xml"), xmltvGuide(base, {{"Alpha", 0, 1, "News"}}));
    configure("[source a]\nfile = " + dir.path("a.xml") + "\n");
    RunResult run = sync({}, true);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.substr(0, 3), "<6>") << run.out;

    // -q says nothing when all is well.
    writeFile(dir.path("a.xml"), xmltvGuide(base, {{"Alpha", 0, 2, "News"}}));
    run = sync({"-q"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out + run.err, "");

    const std::string json = readFile(state + "/status.json");
    EXPECT_NE(json.find("\"name\": \"a\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"result\": \"file changed, 1 programme for 1 service\""),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"key\": \"1:1:1\", \"name\": \"Alpha\", \"last_stop\": \""),
              std::string::npos)
        << json;
    // The guide stored ends within a day: a monitor is told so.
    run = sync({"--status"});
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.out.find("a: last succeeded "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Service 'Alpha' (1:1:1): its guide ends "), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(", within a day\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Beta"), std::string::npos) << "a channel without programmes is not fed";

    {
        const int lock = open((state + "/lock").c_str(), O_RDWR);
        ASSERT_EQ(flock(lock, LOCK_EX), 0);
        run = sync();
        close(lock);
    }
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.err, "Another sync is running\n");

    EXPECT_EQ(sync({"--jitter", "soon"}).status, 2);
    EXPECT_EQ(sync({"extra"}).status, 2);
    configure("[source a]\nfile = " + dir.path("a.xml") + "\ncolour = red\n");
    run = sync();
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, conf + ":8: unknown key 'colour' in [source a]\n");

    // A cache that cannot be opened is found before anything is fetched: status 2.
    writeFile(dir.path("a.xml"), xmltvGuide(base, {{"Alpha", 0, 3, "News"}}));
    writeFile(conf, "[cache]\ndatabase = " + dir.path("no/such/dir/epg.db") + "\nstate = " + state +
                        "\n[source a]\nfile = " + dir.path("a.xml") + "\n");
    run = sync();
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    EXPECT_NE(run.err.find(conf + ":2: unable to open database"), std::string::npos) << run.err;
    // ... and --status answers with it until a run starts again.
    run = sync({"--status"});
    EXPECT_EQ(run.status, 2) << run.out;
    EXPECT_NE(run.out.find("The last run could not start: " + conf + ":2: unable to open database"),
              std::string::npos)
        << run.out;
}

// Two guides served by nginx (gzip and xz, with nginx's own validators) and
// a file: the second run asks for both again, is told they are unchanged,
// and writes nothing; a changed guide is fetched and stored again.
TEST_F(SyncTest, AServedGuideIsFetchedOnlyWhenItChanged) {
    const std::string www = dir.path("www");
    mkdir(www.c_str(), 0755);
    writeFile(dir.path("uk.xml"), xmltvGuide(base, {{"Alpha", 0, 1, "News"}}));
    shell("gzip -c " + dir.path("uk.xml") + " > " + www + "/uk.xml.gz");
    writeFile(dir.path("sport.xml"), xmltvGuide(base, {{"Beta", 0, 1, "Match"}}));
    shell("xz -c " + dir.path("sport.xml") + " > " + www + "/sport.xml.xz");
    writeFile(dir.path("local.xml"), xmltvGuide(base, {{"Gamma", 0, 1, "Golf"}}));
    Nginx nginx(dir, www);
    configure("[source national]\nurl = " + nginx.url("uk.xml.gz") +
              "\n[source sport]\nurl = " + nginx.url("sport.xml.xz") +
              "\n[source local]\nfile = " + dir.path("local.xml") + "\n");
    RunResult run = sync();
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(nginx.requests(), "200 /uk.xml.gz\n200 /sport.xml.xz\n");
    EXPECT_EQ(starts("1:1:1"), (std::vector<double>{0}));
    EXPECT_EQ(starts("2:2:2"), (std::vector<double>{0}));
    EXPECT_EQ(starts("3:3:3"), (std::vector<double>{0}));

    const std::string before = fileStamp(db), bytes = readFile(db);
    run = sync({"-v"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(nginx.requests(), "304 /uk.xml.gz\n304 /sport.xml.xz\n");
    EXPECT_EQ(run.out,
              "national: not modified\nsport: not modified\nlocal: file unchanged\n"
              "Every guide is unchanged and stored: nothing to do\n");
    EXPECT_EQ(fileStamp(db), before);
    // A second night alike is idle too (a good copy not modified once
    // counted as not stored), and says so without -v as well.
    EXPECT_EQ(sync().out,
              "national: not modified\nsport: not modified\nlocal: file unchanged\n"
              "Every guide is unchanged and stored: nothing to do\n");
    EXPECT_EQ(nginx.requests(), "304 /uk.xml.gz\n304 /sport.xml.xz\n");
    EXPECT_EQ(readFile(db), bytes);

    writeFile(dir.path("uk.xml"),
              xmltvGuide(base, {{"Alpha", 0, 1, "News"}, {"Alpha", 1, 1, "Film"}}));
    shell("gzip -c " + dir.path("uk.xml") + " > " + www + "/new.gz && touch -d '+1 minute' " + www +
          "/new.gz && mv " + www + "/new.gz " + www + "/uk.xml.gz");
    run = sync();
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(nginx.requests(), "200 /uk.xml.gz\n304 /sport.xml.xz\n");
    EXPECT_EQ(starts("1:1:1"), (std::vector<double>{0, 1}));
    EXPECT_EQ(starts("2:2:2"), (std::vector<double>{0}));

    // Over TLS the server is verified: by the system's CAs it is refused,
    // and the last good copy read instead.
    configure("[source national]\nurl = " + nginx.tlsUrl("uk.xml.gz") + "\n");
    run = sync({"--force"});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("certificate"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("read its last good copy of "), std::string::npos) << run.err;
    configure("[source national]\nurl = " + nginx.tlsUrl("uk.xml.gz") +
              "\nca_file = " + dir.path("ca.pem") + "\n");
    run = sync({"--force"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;

    // HTTPS is not left for HTTP on a redirect's word.
    configure("[source national]\nurl = " + nginx.tlsUrl("to-http") +
              "\nca_file = " + dir.path("ca.pem") + "\n");
    run = sync({"--force"});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("': a redirect from HTTPS to HTTP is refused; read its "
                           "last good copy of "),
              std::string::npos)
        << run.err;
}

// A packed guide counts against max_size as it is read, unpacked: a small
// xz that unpacks past it fails and keeps the last good copy; a gzip of
// millions of comments is stored in the memory of a small guide.
TEST_F(SyncTest, APackedGuideCountsAsItIsRead) {
    const std::string www = dir.path("www");
    mkdir(www.c_str(), 0755);
    writeFile(dir.path("guide.xml"), xmltvGuide(base, {{"Alpha", 0, 1, "News"}}));
    shell("xz -c " + dir.path("guide.xml") + " > " + www + "/guide.xml.xz");
    Nginx nginx(dir, www);
    configure("[source s]\nurl = " + nginx.url("guide.xml.xz") + "\nmax_size = 1\n");
    ASSERT_EQ(sync().status, 0);
    const std::string copy = readFile(state + "/s.guide"), cache = summary("1:1:1");

    std::vector<Programme> many;
    for (int i = 0; i < 20000; ++i) many.push_back({"Alpha", i / 60.0, 1 / 60.0, "News"});
    writeFile(dir.path("guide.xml"), xmltvGuide(base, many));
    shell("xz -c " + dir.path("guide.xml") + " > " + www + "/guide.xml.xz");
    RunResult run = sync({"--force"});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("larger than 1 MiB once decompressed (kept as s.bad); read its last "
                           "good copy of "),
              std::string::npos)
        << run.out << run.err;
    EXPECT_EQ(readFile(state + "/s.guide"), copy);
    EXPECT_EQ(summary("1:1:1"), cache);

    for (const tHostileGuide& guide : hostileGuides()) {
        if (std::string(guide.name) != "4 million comments, gzip") continue;
        ASSERT_TRUE(writeHostileGuide(guide, www + "/comments.xml.gz", base - 3600));
    }
    writeFile(dir.path("h.map"), "h.ex Alpha\n");
    configure("[source s]\nurl = " + nginx.url("comments.xml.gz") + "\nmap = " + dir.path("h.map") +
              "\nmax_size = 64\n");
    run = runMeasured(QUARNEL_SYNC_BIN, {"-c", conf}, [] { setenv("no_proxy", "127.0.0.1", 1); });
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(starts("1:1:1"), (std::vector<double>{0}));
    if (peakMemoryMeansWhatItSays()) {
        EXPECT_LE(run.peakKb, 64 * 1024);
    }
}

// How a server can fail, each with what the sync must do about it.
struct Fault {
    const char* path;
    const char* settings;
    int status;
    int requests;      // of the path, all attempts together
    double atLeast;    // seconds the run must have waited
    const char* says;  // in its line
};

// The first of the machine's own addresses that is not a loopback one, or "".
std::string outwardAddress() {
    struct ifaddrs* addresses = nullptr;
    if (getifaddrs(&addresses) != 0) return "";
    std::string found;
    for (struct ifaddrs* a = addresses; a != nullptr && found.empty(); a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text,
                  sizeof text);
        if (std::string(text).compare(0, 4, "127.") != 0) found = text;
    }
    freeifaddrs(addresses);
    return found;
}

// Each case starts from a last good copy, which a failure keeps and the
// night reads instead: status 1, the window moving on.
TEST_F(SyncTest, AFailingServerIsRetriedOnlyWhenItMayRecover) {
    const Fault faults[] = {
        {"/flaky", "", 0, 2, 1, "fetched"},
        {"/busy", "", 0, 2, 2, "fetched"},
        {"/double-gzip", "", 0, 1, 0, "fetched"},
        {"/moved", "", 0, 1, 0, "fetched"},
        {"/gone", "", 1, 1, 0,
         "': HTTP status 404 (no such file: is the URL right?); read its last good copy of "},
        {"/empty", "", 1, 1, 0,
         "s.bad': the file is empty (kept as s.bad); read its last good copy of "},
        {"/html", "", 1, 1, 0, "s.bad' is not an XMLTV guide (its root element is <html>)"},
        {"/cut", "timeout = 4\n", 1, 3, 3, "failed: "},
        {"/stall", "timeout = 4\nstall_timeout = 1\n", 1, 2, 3, "': Operation too slow"},
        // Asked to come back at once, or at a time past, it waits all the same.
        {"/storm", "timeout = 4\n", 1, 3, 3, "': HTTP status 503"},
        {"/long-ago", "timeout = 4\n", 1, 3, 3, "': HTTP status 503"},
    };
    writeFile(dir.path("guide.xml"),
              xmltvGuide(base, {{"Alpha", 0, 1, "News"}, {"Beta", 0, 1, "Play"}}));
    writeFile(dir.path("listing.txt"), listingLineAt(base + 3600, {{0, "Quiz"}}, "60") + "\n" +
                                           listingLineAt(base + 7200, {{0, "News"}}, "60") + "\n");
    Server server({"python3", QUARNEL_TESTS_DIR "/faultyserver.py", dir.path("guide.xml"),
                   dir.path("listing.txt")},
                  0);
    const std::string site = "http://127.0.0.1:" + std::to_string(server.port());
    // Runs the source from a good copy fetched from `good`, then from `next`;
    // a run that fails keeps the good copy.
    const auto failFrom = [&](const std::string& good, const std::string& next,
                              const std::string& settings) {
        configure("[source s]\nurl = " + site + good + "\n" + settings);
        EXPECT_EQ(sync().status, 0);
        const std::string copy = readFile(state + "/s.guide");
        configure("[source s]\nurl = " + next + "\n" + settings);
        RunResult run = sync({"--force"});
        if (run.status != 0) {
            EXPECT_EQ(readFile(state + "/s.guide"), copy);
        }
        return run;
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.path);
        const auto start = std::chrono::steady_clock::now();
        const RunResult run = failFrom("/guide.xml", site + fault.path, fault.settings);
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(run.status, fault.status) << run.out << run.err;
        EXPECT_NE((run.out + run.err).find(fault.says), std::string::npos) << run.out << run.err;
        EXPECT_EQ(httpGet(site + "/hits" + fault.path), std::to_string(fault.requests));
        EXPECT_GE(took, fault.atLeast);
        EXPECT_EQ(starts("1:1:1"), (std::vector<double>{0}));
        shell("rm -rf " + state);
    }

    // A guide sent with HTTP gzip is kept in the bytes it came in; one that
    // was compressed already loses only the HTTP layer.
    for (const char* path : {"/http-gzip", "/double-gzip"}) {
        SCOPED_TRACE(path);
        configure("[source s]\nurl = " + site + path + "\n");
        const RunResult fetched = sync();
        EXPECT_EQ(fetched.status, 0) << fetched.err;
        const std::string copy = readFile(state + "/s.guide");
        EXPECT_EQ(copy.substr(0, 2), "\x1f\x8b");
        EXPECT_LT(copy.size(), readFile(dir.path("guide.xml")).size());
        EXPECT_EQ(starts("1:1:1"), (std::vector<double>{0}));
        shell("rm -rf " + state);
    }

    // A Radio Times listing whose last line has no end was cut short.
    RunResult run = failFrom("/listing", site + "/listing-cut", "type = uk_rt\nservice = Alpha\n");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("failed: its last line has no line end: the download was cut short; "
                           "read its last good copy of "),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(" old, instead, 2 programmes"), std::string::npos) << run.err;
    EXPECT_EQ(starts("1:1:1"), (std::vector<double>{1, 2}));
    shell("rm -rf " + state);

    // A redirect to the box's own address, from a server that is not.
    const std::string outward = outwardAddress();
    if (!outward.empty()) {
        run = failFrom("/guide.xml",
                       "http://" + outward + ":" + std::to_string(server.port()) + "/to-loopback",
                       "");
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("a redirect to the box's own address (127.0.0.1) is refused"),
                  std::string::npos)
            << run.err;
        shell("rm -rf " + state);
    }

    // A server that does not answer, or a name that does not resolve, is
    // tried three times at most, whatever the timeout.
    for (const std::string& url : {"http://127.0.0.1:" + std::to_string(freePort()) + "/guide.xml",
                                   std::string("http://quarnel-test.invalid/guide.xml")}) {
        SCOPED_TRACE(url);
        const auto start = std::chrono::steady_clock::now();
        run = failFrom("/guide.xml", url, "timeout = 600\n");
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                  30);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("(3 attempts); read its last good copy of "), std::string::npos)
            << run.err;
        shell("rm -rf " + state);
    }
}

}  // namespace
