// quarnel-sync on a real box: nights the server is down or the cache busy,
// map lines gone stale, a state folder with things planted in it, a grabber
// left running.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <sstream>

#include "sync/csync.h"
#include "synctestutil.h"
#include "testutil.h"

namespace {

time_t gNight = 0;
time_t nightClock() { return gNight; }

// The importer's rows of a service: the first stop and the last.
std::pair<time_t, time_t> rowSpan(const std::string& db, const std::string& key) {
    TestDb check(db);
    return {
        check.queryInt("select min(stopTime) from epgcache where source = 1 and serviceKey = '" +
                       key + "'"),
        check.queryInt("select max(stopTime) from epgcache where source = 1 and serviceKey = '" +
                       key + "'")};
}

std::string modeOf(const std::string& file) {
    struct stat info;
    if (lstat(file.c_str(), &info) != 0) return "none";
    char text[8];
    snprintf(text, sizeof text, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return text;
}

// A week of nights in one process, its clock a day on each night, the only
// server down on two of them: those nights read the last good copy, so the
// cache still reaches a window ahead and what ended is pruned.
TEST_F(SyncTest, AWeekWithTheOnlyServerDownOnTwoNights) {
    const std::string www = dir.path("www");
    mkdir(www.c_str(), 0755);
    Nginx nginx(dir, www);
    configure("[source uk]\nurl = " + nginx.url("uk.xml") + "\n", 72);
    for (int night = 0; night < 7; ++night) {
        SCOPED_TRACE("night " + std::to_string(night));
        const bool down = night == 2 || night == 4;
        const std::string guide = www + "/uk.xml";
        if (down) {
            unlink(guide.c_str());
        } else {
            std::vector<Programme> week;
            for (int h = 24 * night; h < 24 * night + 168; ++h)
                week.push_back({"Alpha", static_cast<double>(h), 1, "P" + std::to_string(h)});
            writeFile(guide, xmltvGuide(base, week));
            shell("touch -d @" + std::to_string(1700000000 + night * 86400) + " " + guide);
        }
        gNight = base + night * 86400 - 1800;
        std::ostringstream out, err;
        cSync sync(out, err);
        sync.setClock(nightClock);
        ArgV args({"-c", conf});
        EXPECT_EQ(sync.run(args.argc(), args.argv()), down ? 1 : 0) << out.str() << err.str();
        if (down) {
            EXPECT_NE(
                err.str().find("': HTTP status 404 (no such file: is the URL right?); read its "
                               "last good copy of "),
                std::string::npos)
                << err.str();
        }
        const std::pair<time_t, time_t> span = rowSpan(db, "1:1:1");
        EXPECT_GE(span.second, gNight + 71 * 3600) << "the window moved on";
        EXPECT_GE(span.first, gNight - 25 * 3600) << "what ended a day ago is pruned";
        std::ostringstream statusOut, statusErr;
        cSync status(statusOut, statusErr);
        status.setClock(nightClock);
        ArgV statusArgs({"-c", conf, "--status"});
        EXPECT_EQ(status.run(statusArgs.argc(), statusArgs.argv()), down ? 1 : 0)
            << statusOut.str();
    }
}

// One night of a box's life: the receiver's doings before it (as SQL), the
// guides the sources give, how the night and --status end, and what the
// cache must hold afterwards.
struct tNight {
    double hour;           // the sync's clock, in hours from the test's base
    std::string receiver;  // run on the cache before the night
    // main's guide: "" leaves it as it was (the server answers 304), "down"
    // takes it off the server, anything else is its new text.
    std::string main;
    std::string backup;  // the backup file's text, "" for as it was
    int status, statusStatus;
    std::function<void()> check;
    std::string says = "";  // what the night says, on either stream
};

// Programmes of one title a half hour apart on `channel`, from hour `from` to `to`.
std::vector<Programme> halfHours(const std::string& channel, double from, double to,
                                 const std::string& title) {
    std::vector<Programme> list;
    for (double h = from; h < to; h += 0.5) list.push_back({channel, h, 0.5, title});
    return list;
}

std::vector<Programme> operator+(std::vector<Programme> a, const std::vector<Programme>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Nights as a box lives them, under the sync's own clock: a receiver that
// clears its cache or rescans, a server that dies while a backup goes on, a
// map line whose channel leaves the guide, a map file gone, a programme on
// air whose stop the guide moves, episodes that change slots. The box keeps
// its guide or says, by its exit status and --status, what it lacks.
TEST_F(SyncTest, TableOfNightsAsABoxLivesThem) {
    const std::string www = dir.path("www");
    mkdir(www.c_str(), 0755);
    Nginx nginx(dir, www);
    const std::string mainFile = www + "/main.xml", backupFile = dir.path("backup.xml");
    const std::string map = dir.path("uk.map");
    TestDb(db).exec(
        "create table writes (n integer); insert into writes values (0);"
        "create trigger wi after insert on epgcache begin update writes set n = n + 1; end;"
        "create trigger wu after update on epgcache begin update writes set n = n + 1; end;"
        "create trigger wd after delete on epgcache begin update writes set n = n + 1; end;");
    const auto guide = [&](const std::vector<Programme>& programmes,
                           const std::vector<std::string>& channels = {"Alpha", "Beta", "Gamma"}) {
        return xmltvGuide(base, programmes, channels);
    };
    // The importer's rows of a service not ended at the night's clock.
    const auto ahead = [&](const std::string& key) {
        return TestDb(db).queryInt(
            "select count(*) from epgcache where source = 1 and serviceKey = '" + key +
            "' and stopTime > " + std::to_string(gNight));
    };
    const auto column = [&](const char* what, const std::string& key, double hour) {
        return TestDb(db).queryInt(
            "select " + std::string(what) + " from epgcache where serviceKey = '" + key +
            "' and startTime = " + std::to_string(base + static_cast<time_t>(hour * 3600)));
    };
    const auto writes = [&] { return TestDb(db).queryInt("select n from writes"); };
    const std::string uk = "[source main]\nurl = " + nginx.url("main.xml") + "\n";
    const std::string both = uk + "[source backup]\nfile = " + backupFile + "\n";
    const std::string mapped = uk + "map = " + map + "\n";
    long long before = 0, idOfB = 0;

    const struct {
        const char* name;
        std::string sources;
        std::vector<tNight> nights;
    } cases[] = {
        {"the receiver clears its cache, the server answers 304",
         uk,
         {{0, "", guide(halfHours("Alpha", 1, 13, "News")), "", 0, 3,
           [&] { EXPECT_EQ(ahead("1:1:1"), 24); }},
          {2, "delete from epgcache", "", "", 0, 3, [&] { EXPECT_EQ(ahead("1:1:1"), 21); },
           "The cache no longer holds what the guides gave service 'Alpha' (1:1:1): storing them "
           "again"},
          {3, "", "", "", 0, 3, [&] { EXPECT_EQ(writes(), before) << "nothing to write"; }}}},
        {"a rescan gives a service a new key, the guide unchanged",
         uk,
         {{0, "", guide(halfHours("Alpha", 1, 13, "News")), "", 0, 3,
           [&] { EXPECT_EQ(ahead("1:1:1"), 24); }},
          {1, "delete from epgcache; update services set serviceKey = '7:7:7' where name = 'Alpha'",
           "", "", 0, 3, [&] { EXPECT_EQ(ahead("7:7:7"), 23); },
           "The receiver's services changed since the guides were stored"}}},
        {"the main server dies; the backup fills after its last copy, then instead of it",
         both,
         {{0, "", guide(halfHours("Alpha", 0, 72, "Main")),
           guide(halfHours("Alpha", 0, 168, "Backup")), 0, 0,
           [&] { EXPECT_EQ(ahead("1:1:1"), 143) << "a window ahead, but the one on air"; }},
          {24, "", "down", guide(halfHours("Alpha", 24, 168, "Backup")), 1, 1,
           [&] {
               EXPECT_EQ(ahead("1:1:1"), 144);
               EXPECT_EQ(column("count(*)", "1:1:1", 50), 1);
           },
           "': HTTP status 404 (no such file: is the URL right?); read its last good copy of "},
          {72, "", "down", guide(halfHours("Alpha", 72, 168, "Backup")), 1, 1,
           [&] { EXPECT_EQ(ahead("1:1:1"), 144) << "the backup's, a window ahead"; },
           "is in the past; nothing stored from it; the next source fills its 3 services"},
          {96, "", "down", guide(halfHours("Alpha", 96, 168, "Backup")), 1, 1,
           [&] { EXPECT_EQ(ahead("1:1:1"), 144); }}}},
        {"a map line's channel leaves the guide",
         mapped,
         {{0, "", guide(halfHours("Alpha", 0, 72, "A") + halfHours("Beta", 0, 72, "B")), "", 0, 0,
           [&] {}},
          {24, "", guide(halfHours("Alpha", 24, 96, "A"), {"Alpha", "Gamma"}), "", 1, 1, [&] {},
           "the guide lacks the channel of 1 map line (" + map + ":2 'Beta')"},
          {48, "", guide(halfHours("Alpha", 48, 120, "A"), {"Alpha", "Gamma"}), "", 1, 3,
           [&] { EXPECT_GT(ahead("2:2:2"), 0) << "its rows stay, and run out"; },
           "Service 'Beta' (2:2:2): its guide ends "},
          {49, "", "", "", 1, 3, [&] {}, "the guide lacks the channel of 1 map line"}}},
        {"the map file goes",
         mapped,
         {{0, "", guide(halfHours("Alpha", 0, 72, "A") + halfHours("Beta", 0, 72, "B")), "", 0, 0,
           [&] {}},
          {24, "", "", "", 2, 2, [&] { unlink(map.c_str()); },
           "The last run could not start: " + conf + ":8: cannot open the map '" + map + "'"}}},
        {"a programme on air whose stop the guide moves earlier",
         uk,
         {{1, "",
           guide({{"Alpha", 3, 2, "Teleshopping"}, {"Alpha", 5, 1, "X"}, {"Alpha", 30, 1, "Y"}}),
           "", 0, 0, [&] {}},
          {4.1667, "",
           guide({{"Alpha", 3, 1.5, "Teleshopping"},
                  {"Alpha", 4.5, 0.5, "Early News"},
                  {"Alpha", 5, 1, "X"},
                  {"Alpha", 30, 1, "Y"}}),
           "", 0, 0,
           [&] {
               EXPECT_EQ(column("stopTime", "1:1:1", 3) - base, 4 * 3600 + 1800);
               const RunResult check = runProgram(QUARNEL_SHOW_BIN, {"-d", db, "--check"});
               EXPECT_EQ(check.status, 0) << check.out << check.err;
           }}}},
        {"an episode moves to the slot before; its id goes with it",
         uk,
         {{0, "",
           guide({{"Alpha", 2, 0.5, "Friends"},
                  {"Alpha", 2.5, 0.5, "Friends", "B"},
                  {"Alpha", 30, 1, "Y"}}),
           "", 0, 0, [&] { idOfB = column("eventId", "1:1:1", 2.5); }},
          {1, "",
           guide({{"Alpha", 2, 0.5, "Friends", "B"},
                  {"Alpha", 2.5, 0.5, "Friends", "C"},
                  {"Alpha", 30, 1, "Y"}}),
           "", 0, 0, [&] { EXPECT_EQ(column("eventId", "1:1:1", 2), idOfB); }}}},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDb(db).exec("delete from epgcache; delete from services;" + std::string(kServices));
        shell("rm -rf " + state);
        unlink(mainFile.c_str());
        writeFile(map, "Alpha Alpha\nBeta Beta\n");
        configure(c.sources, 72);
        for (const tNight& night : c.nights) {
            SCOPED_TRACE("night at hour " + std::to_string(night.hour));
            ++round;
            if (!night.receiver.empty()) TestDb(db).exec(night.receiver);
            if (night.main == "down") {
                unlink(mainFile.c_str());
            } else if (!night.main.empty()) {
                writeFile(mainFile, night.main);
                shell("touch -d @" + std::to_string(1700000000 + round * 60) + " " + mainFile);
            }
            if (!night.backup.empty()) writeFile(backupFile, night.backup);
            // A check that changes the box does so before the night.
            if (night.status == 2) night.check();
            gNight = base + static_cast<time_t>(night.hour * 3600);
            before = writes();
            std::ostringstream out, err;
            cSync sync(out, err);
            sync.setClock(nightClock);
            ArgV args({"-c", conf});
            EXPECT_EQ(sync.run(args.argc(), args.argv()), night.status) << out.str() << err.str();
            std::ostringstream statusOut, statusErr;
            cSync status(statusOut, statusErr);
            status.setClock(nightClock);
            ArgV statusArgs({"-c", conf, "--status"});
            EXPECT_EQ(status.run(statusArgs.argc(), statusArgs.argv()), night.statusStatus)
                << statusOut.str();
            const std::string said = out.str() + err.str() + statusOut.str();
            if (!night.says.empty()) {
                EXPECT_NE(said.find(night.says), std::string::npos) << said;
            }
            if (night.status != 2) night.check();
        }
    }
}

// A cache the receiver holds past the wait stores nothing tonight, and says
// so with SQLite's reason; the new copy, read whole, is kept for tomorrow.
TEST_F(SyncTest, ABusyCacheKeepsTheNewCopyForTheNextNight) {
    const std::string www = dir.path("www");
    mkdir(www.c_str(), 0755);
    Nginx nginx(dir, www);
    writeFile(www + "/uk.xml", xmltvGuide(base, {{"Alpha", 0, 1, "News"}}));
    configure("[source uk]\nurl = " + nginx.url("uk.xml") + "\n");
    ASSERT_EQ(sync().status, 0);
    const std::string fresh = xmltvGuide(base, {{"Alpha", 0, 1, "News"}, {"Alpha", 1, 1, "Film"}});
    writeFile(www + "/uk.xml", fresh);
    shell("touch -d '+1 minute' " + www + "/uk.xml");
    const pid_t receiver = holdWriteLock(db, 8000);
    ASSERT_GT(receiver, 0);
    RunResult run = sync();
    waitpid(receiver, nullptr, 0);
    EXPECT_EQ(run.status, 3) << run.out << run.err;
    EXPECT_NE((run.out + run.err).find("not stored: the cache failed: database is locked"),
              std::string::npos)
        << run.out << run.err;
    EXPECT_NE(run.err.find("Unable to write the cache '" + db + "': database is locked"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(readFile(state + "/uk.guide"), fresh);
    EXPECT_EQ(access((state + "/uk.bad").c_str(), F_OK), -1);
    EXPECT_EQ(starts("1:1:1"), (std::vector<double>{0}));

    run = sync();
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(starts("1:1:1"), (std::vector<double>{0, 1}));
}

// A service renamed in a retune leaves its map line stale: its channel is
// skipped and said with the map's file and line, the rest is stored.
TEST_F(SyncTest, AStaleMapLineSkipsItsChannel) {
    writeFile(
        dir.path("a.xml"),
        xmltvGuide(base, {{"Alpha", 0, 1, "News"}, {"Gone", 0, 1, "X"}, {"Beta", 0, 1, "Play"}}));
    writeFile(dir.path("a.map"), "Alpha Alpha\nGone Gone Service\nBeta Beta\n");
    configure("[source a]\nfile = " + dir.path("a.xml") + "\nmap = " + dir.path("a.map") + "\n");
    const RunResult run = sync();
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.err.find(dir.path("a.map") +
                           ":2: Unable to find service 'Gone Service' for channel 'Gone'"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("a: file changed, 2 programmes for 2 services; 1 map line of services "
                           "the box lacks skipped"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(starts("1:1:1"), (std::vector<double>{0}));
    EXPECT_EQ(starts("2:2:2"), (std::vector<double>{0}));
}

// What is planted in the state folder is removed, never written through; a
// folder others may write is refused; the lock and the state are the
// owner's, status.json is for all but holds nothing a grabber said.
TEST_F(SyncTest, NothingPlantedInTheStateFolderIsWrittenThrough) {
    writeFile(dir.path("guide.xml"), xmltvGuide(base, {{"Alpha", 0, 1, "News"}}));
    const std::string grabber = dir.path("tv_grab_test");
    writeFile(grabber,
              "#!/bin/sh\necho 'a secret of the grabber' >&2\n"
              "while [ $# -gt 0 ]; do [ \"$1\" = --output ] && out=$2; shift; done\n"
              "cp " +
                  dir.path("guide.xml") + " \"$out\"\n");
    chmod(grabber.c_str(), 0755);
    configure("[source uk]\ngrabber = " + grabber + "\n");
    const std::string victim = dir.path("victim");
    writeFile(victim, "precious");

    // A state path that is a link, or a folder of another user's: whoever
    // planted it could plant a guide copy the sync would store.
    const std::string elsewhere = dir.path("elsewhere");
    mkdir(elsewhere.c_str(), 0700);
    ASSERT_EQ(symlink(elsewhere.c_str(), state.c_str()), 0);
    RunResult run = sync();
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "The state folder '" + state + "' is a symbolic link: name the folder itself\n");
    EXPECT_NE(access((elsewhere + "/lock").c_str(), F_OK), 0);
    unlink(state.c_str());
    if (geteuid() == 0) {
        mkdir(state.c_str(), 0700);
        ASSERT_EQ(chown(state.c_str(), 65534, 65534), 0);
        run = sync();
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "The state folder '" + state +
                               "' belongs to another user (uid 65534): it must be the sync's own "
                               "(uid 0)\n");
        rmdir(state.c_str());
    }

    mkdir(state.c_str(), 0700);
    chmod(state.c_str(), 0777);
    run = sync();
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "The state folder '" + state +
                           "' may be written by others (mode 0777): make it 0711\n");
    chmod(state.c_str(), 0700);

    for (const char* planted :
         {"uk.new", "uk.log", "state.ini.new", "status.ini.new", "status.json.new"})
        ASSERT_EQ(symlink(victim.c_str(), (state + "/" + planted).c_str()), 0) << planted;
    run = sync();
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(readFile(victim), "precious");
    EXPECT_EQ(starts("1:1:1"), (std::vector<double>{0}));
    EXPECT_EQ(modeOf(state + "/lock"), "0600");
    EXPECT_EQ(modeOf(state + "/state.ini"), "0600");
    EXPECT_EQ(modeOf(state + "/uk.log"), "0600");
    EXPECT_EQ(modeOf(state + "/status.json"), "0644");
    EXPECT_EQ(modeOf(state + "/status.ini"), "0644");
    EXPECT_EQ(modeOf(state), "0711");

    configure("[source uk]\ngrabber = " + grabber + " --fail\n");
    writeFile(grabber, "#!/bin/sh\necho 'a secret of the grabber' >&2\nexit 1\n");
    run = sync();
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("a secret of the grabber"), std::string::npos) << run.err;
    EXPECT_NE(readFile(state + "/state.ini").find("a secret of the grabber"), std::string::npos);
    EXPECT_EQ(readFile(state + "/status.json").find("a secret of the grabber"), std::string::npos);
    EXPECT_EQ(readFile(state + "/status.ini").find("a secret of the grabber"), std::string::npos);

    unlink((state + "/lock").c_str());
    ASSERT_EQ(symlink(victim.c_str(), (state + "/lock").c_str()), 0);
    run = sync();
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("Unable to open the lock"), std::string::npos) << run.err;
    EXPECT_EQ(readFile(victim), "precious");
}

// SIGTERM to the sync ends its grabber and what the grabber started first.
TEST_F(SyncTest, AGrabberEndsWithTheSync) {
    const std::string grabber = dir.path("tv_grab_slow");
    writeFile(grabber, "#!/bin/sh\n(sleep 3; touch " + dir.path("late") + ") &\ntouch " +
                           dir.path("started") + "\nsleep 30\n");
    chmod(grabber.c_str(), 0755);
    configure("[source uk]\ngrabber = " + grabber + "\n");
    const pid_t pid = startProgram(QUARNEL_SYNC_BIN, {"-c", conf});
    for (int i = 0; i < 200 && access(dir.path("started").c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // Ended by the signal (an emulator may say so by its exit status).
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) ||
                (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM))
        << status;
    std::this_thread::sleep_for(std::chrono::seconds(4));
    EXPECT_NE(access(dir.path("late").c_str(), F_OK), 0) << "the grabber's child ran on";
}

// status.json says why a source failed, and forgets a source no longer
// configured; a state that cannot be written is a night that did not end well.
TEST_F(SyncTest, TheStatusSaysWhyAndTheStateMustBeKept) {
    writeFile(dir.path("a.xml"), xmltvGuide(base, {{"Alpha", 0, 1, "News"}}));
    configure("[source a]\nfile = " + dir.path("a.xml") +
              "\n[source b]\nfile = " + dir.path("b.xml") + "\n");
    RunResult run = sync({}, true);
    EXPECT_EQ(run.status, 1);
    for (const std::string& line : {run.out, run.err}) {
        std::istringstream lines(line);
        std::string each;
        while (std::getline(lines, each)) EXPECT_EQ(each.compare(0, 1, "<"), 0) << each;
    }
    std::string json = readFile(state + "/status.json");
    EXPECT_NE(json.find("\"result\": \"failed: no file '" + dir.path("b.xml") +
                        "'; nothing stored from it\""),
              std::string::npos)
        << json;
    configure("[source a]\nfile = " + dir.path("a.xml") + "\n");
    EXPECT_EQ(sync({"--force"}).status, 0);
    json = readFile(state + "/status.json");
    EXPECT_EQ(json.find("\"name\": \"b\""), std::string::npos) << json;

    // state.ini cannot be written where a folder of that name stands.
    unlink((state + "/state.ini").c_str());
    mkdir((state + "/state.ini").c_str(), 0700);
    writeFile(state + "/state.ini/x", "");
    run = sync({"--force"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("Unable to write '" + state + "/state.ini'"), std::string::npos)
        << run.err;
}

// A night within what a box of 256 MB gives, and one where not even the
// storing thread can start (its stack, as the stack limit sets it, does not
// fit): each stores the guide and keeps its state, never aborts.
TEST_F(SyncTest, ANightWithinASmallAddressSpace) {
    // Address-space limits mean nothing to the sanitizers and the emulator.
    if (!peakMemoryMeansWhatItSays()) GTEST_SKIP() << "under a sanitizer or an emulator";
    writeFile(dir.path("guide.xml"), xmltvGuide(base, {{"Alpha", 0, 1, "News"}}));
    configure("[source uk]\nfile = " + dir.path("guide.xml") + "\n");
    const auto limited = [&](rlim_t stack) {
        return runProgram(QUARNEL_SYNC_BIN, {"-c", conf, "--force"}, [stack] {
            setenv("TZ", "UTC", 1);
            const rlimit space = {256u << 20, 256u << 20};
            setrlimit(RLIMIT_AS, &space);
            if (stack != 0) {
                const rlimit big = {stack, stack};
                setrlimit(RLIMIT_STACK, &big);
            }
        });
    };
    for (const rlim_t stack : {rlim_t(0), rlim_t(512u) << 20}) {
        SCOPED_TRACE(stack == 0 ? "256 MB" : "256 MB, and no room for a thread's stack");
        TestDb(db).exec("delete from epgcache");
        unlink((state + "/status.json").c_str());
        const RunResult run = limited(stack);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(starts("1:1:1"), (std::vector<double>{0}));
        EXPECT_EQ(modeOf(state + "/status.json"), "0644");
    }
}

// The first night as the README tells it: the configuration as installed
// asks for nothing; with a source named, --fetch-only brings the guide for
// quarnel-map, whose map (beside the configuration) the next run uses.
TEST_F(SyncTest, TheFirstNightFromTheInstalledConfiguration) {
    writeFile(conf, "[cache]\ndatabase = " + db + "\nstate = " + state +
                        "\n; [source uk]\n; url = http://guides.example/uk.xml\n");
    RunResult run = sync();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "No source is configured in '" + conf + "': nothing to do\n");
    // A monitor is not told that a box that never had a guide is well.
    run = sync({"--status"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "Nothing is configured: '" + conf + "' names no source.\n");

    writeFile(dir.path("guide.xml"), xmltvGuide(base, {{"Alpha", 0, 1, "News"}}));
    Server server({"python3", QUARNEL_TESTS_DIR "/faultyserver.py", dir.path("guide.xml")}, 0);
    writeFile(conf, "[cache]\ndatabase = " + db + "\nstate = " + state +
                        "\n[source uk]\nurl = http://127.0.0.1:" + std::to_string(server.port()) +
                        "/guide.xml\nmap = uk.map\n");
    run = sync({"--fetch-only"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("; its guide is '" + state + "/uk.guide'"), std::string::npos)
        << run.out;
    EXPECT_EQ(starts("1:1:1"), std::vector<double>());

    const RunResult map = runProgram(QUARNEL_MAP_BIN, {"-d", db, "-f", state + "/uk.guide"});
    writeFile(dir.path("uk.map"), map.out);
    run = sync();
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(starts("1:1:1"), (std::vector<double>{0}));
}

// A monitor that is not root reads the night's verdict (--status, and
// status.json) but not the job's own state; a night run as a user who may
// not write the database says so before fetching, and under systemd what to
// change in the unit.
TEST_F(SyncTest, AMonitorOfAnotherUserAndADatabaseTheJobMayNotWrite) {
    if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
    const auto asNobody = [] {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
    };
    ASSERT_EQ(chmod(dir.path("").c_str(), 0711), 0);
    writeFile(dir.path("a.xml"), xmltvGuide(base, {{"Alpha", 0, 1, "News"}}));
    configure("[source a]\nfile = " + dir.path("a.xml") + "\n");
    ASSERT_EQ(sync().status, 0);
    // The same answer as the job's own user gets (a guide of an hour ends within a day).
    const RunResult status = runProgram(QUARNEL_SYNC_BIN, {"-c", conf, "--status"}, asNobody);
    const RunResult asRoot = sync({"--status"});
    EXPECT_EQ(status.status, 3) << status.out << status.err;
    EXPECT_EQ(status.status, asRoot.status);
    EXPECT_EQ(status.out, asRoot.out);
    EXPECT_NE(status.out.find("a: last succeeded "), std::string::npos) << status.out;
    EXPECT_EQ(runProgram("/bin/cat", {state + "/status.json"}, asNobody).status, 0);
    EXPECT_NE(runProgram("/bin/cat", {state + "/state.ini"}, asNobody).status, 0);
    EXPECT_NE(runProgram("/bin/cat", {state + "/a.guide"}, asNobody).status, 0);

    const std::string own = dir.path("nobody-state");
    ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
    ASSERT_EQ(chown(own.c_str(), 65534, 65534), 0);
    const std::string conf2 = dir.path("nobody.conf");
    writeFile(conf2, "[cache]\ndatabase = " + db + "\nstate = " + own +
                         "\n[source a]\nfile = " + dir.path("a.xml") + "\n");
    const RunResult refused = runProgram(QUARNEL_SYNC_BIN, {"-c", conf2}, [&] {
        setenv("INVOCATION_ID", "0123456789abcdef", 1);
        asNobody();
    });
    EXPECT_EQ(refused.status, 2) << refused.out << refused.err;
    EXPECT_NE(refused.err.find(conf2 + ":2: '" + db +
                               "' is read-only to quarnel-sync (Permission denied): the unit may "
                               "write only its ReadWritePaths=; add '" +
                               dir.path("").substr(0, dir.path("").size() - 1) +
                               "' with 'systemctl edit quarnel-sync.service'"),
              std::string::npos)
        << refused.err;
}

}  // namespace

namespace {

// An owner who gives the program up takes its rows out first: the
// receiver's own events stay, and a night after it stores the guide again.
TEST_F(SyncTest, RemoveImportedLeavesTheReceiversOwnEvents) {
    writeFile(dir.path("a.xml"),
              xmltvGuide(base, {{"Alpha", 0, 1, "News"}, {"Beta", 0, 1, "Play"}}));
    configure("[source a]\nfile = " + dir.path("a.xml") + "\n");
    ASSERT_EQ(sync().status, 0);
    TestDb(db).exec("insert into epgcache values ('3:3:3', 7, " + std::to_string(base) + ", " +
                    std::to_string(base + 3600) + ", 0, x'00')");
    RunResult run = sync({"--remove-imported"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Removed 2 rows the importer stored from '" + db +
                           "'; the receiver's own events stay"),
              std::string::npos)
        << run.out;
    TestDb check(db);
    EXPECT_EQ(check.queryInt("select count(*) from epgcache where source = 1"), 0);
    EXPECT_EQ(check.queryInt("select count(*) from epgcache where source = 0"), 1);
    run = sync();
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(check.queryInt("select count(*) from epgcache where source = 1"), 2) << run.out;
}

}  // namespace
