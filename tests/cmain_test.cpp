/*
 * Tests the command line at two levels. The option parser is called in process through an
 * inspector, and its return value and fields are compared with a table. The whole program is then
 * run as a child process, where output, error stream and exit status must match exactly.
 */
#include "programs/cmain.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testutil.h"

// Reaches the private option parser and its fields.
struct cMainInspector {
    // The ArgV object owns the strings and stays alive until parseCmdLine returns.
    static bool parse(cMain& app, std::vector<std::string> args) {
        ArgV argv(std::move(args));
        return app.parseCmdLine(argv.argc(), argv.argv());
    }
    static const std::string& db(const cMain& app) { return app.db_filename; }
    static const std::string& file(const cMain& app) { return app.filename; }
    static const std::string& type(const cMain& app) { return app.type; }
    static bool help(const cMain& app) { return app.helpRequested; }
    static bool dbFound(const cMain& app) { return app.dbFound; }
    static bool verbose(const cMain& app) { return app.verbose; }
};

namespace {

// The expected fields hold for refused vectors too: what was read before the refusal stays set, as
// in "-d g.db stray", which fails with db already "g.db".
struct ParseCase {
    std::vector<std::string> args;
    bool accepted;
    std::string db, file, type;
    bool help;
};

// An option without its value keeps waiting across "-?", "-v" and, except for -f, a lone "-", so
// "-d -? guide.db" still sets the database. A stray word ends the parse, so options behind it are
// not read. When an option is repeated, the last value wins.
TEST(cMainParseCmdLine, TableOfArgumentVectors) {
    // These straddle the length limit: 254 characters are accepted, 255 are not. A value that is
    // too long is passed over and the option takes the next word, so "y.db" becomes the database.
    const std::string v254(254, 'v'), v255(255, 'v');
    const ParseCase cases[] = {
        {{}, true, "", "", "", false},
        {{"-d", "guide.db", "-f", "list.txt", "-t", "uk_rt"},
         true,
         "guide.db",
         "list.txt",
         "uk_rt",
         false},
        {{"-dguide.db", "-tuk_rt"}, true, "guide.db", "", "uk_rt", false},
        // A one-character value is a value ("-n 5", "-f a").
        {{"-d", "a", "x.db"}, false, "a", "", "", false},
        {{"-d", "a"}, true, "a", "", "", false},
        {{"-da"}, true, "a", "", "", false},
        {{"-t", "x", "-d5"}, true, "5", "", "x", false},
        {{"-d", v255}, false, "", "", "", false},
        {{"-d", v255, "y.db"}, true, "y.db", "", "", false},
        {{"-d", v254}, true, v254, "", "", false},
        {{"stray"}, false, "", "", "", false},
        {{"-d", "g.db", "stray"}, false, "g.db", "", "", false},
        {{"stray", "-d", "g.db"}, false, "", "", "", false},
        // Unknown options (the reader's own) take their value with them.
        {{"-n", "Alpha", "-d", "g.db", "-rx:y:z"}, true, "g.db", "", "", false},
        {{"-n"}, false, "", "", "", false},
        {{"--help"}, true, "", "", "", false},
        {{"-?"}, true, "", "", "", true},
        {{"-d", "-?", "guide.db"}, true, "guide.db", "", "", true},
        {{"-d", "one.db", "-d", "two.db"}, true, "two.db", "", "", false},
        {{"-", "-t", "xx"}, true, "", "", "xx", false},
        // -v takes no value and may stand anywhere.
        {{"-v"}, true, "", "", "", false},
        // "-f -" names standard input; a lone "-" means nothing elsewhere.
        {{"-f", "-", "-t", "xmltv"}, true, "", "-", "xmltv", false},
        {{"-d", "-", "g.db"}, true, "g.db", "", "", false},
        {{"-d", "-v", "guide.db"}, true, "guide.db", "", "", false},
        {{"-d", "guide.db", "-v"}, true, "guide.db", "", "", false},
    };
    for (const ParseCase& c : cases) {
        // A new object per case, since parsed fields would otherwise carry over.
        cMain app;
        const bool accepted = cMainInspector::parse(app, c.args);
        std::string shown;
        // Serves as the failure trace and as the source for the verbose check below. Each argument
        // ends in a blank, so searching for "-v " finds the flag wherever it stands, also as the
        // last argument.
        for (const std::string& a : c.args) shown += a.substr(0, 20) + " ";
        SCOPED_TRACE(shown);
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(cMainInspector::db(app), c.db);
        // The found flag must agree with the name: set exactly when a database value was taken.
        EXPECT_EQ(cMainInspector::dbFound(app), !c.db.empty());
        EXPECT_EQ(cMainInspector::file(app), c.file);
        EXPECT_EQ(cMainInspector::type(app), c.type);
        EXPECT_EQ(cMainInspector::help(app), c.help);
        EXPECT_EQ(cMainInspector::verbose(app), shown.find("-v ") != std::string::npos);
    }
}

struct RunCase {
    std::vector<std::string> args;
    std::string out;
};

// A missing type is reported even for "-d a", with no word about opening that file. An unknown
// type and a database that cannot be opened are both reported, the type first. Type names are
// matched by case, so "UK_RT" is unknown.
TEST(cMainStart, FailuresPrintExactMessagesAndExitWithMinusOne) {
    TempDir dir;
    const std::string db = dir.path("guide.db");
    const std::string missing = dir.path("missing.db");
    // A real database, so the cases that name it fail for their type or for "-?" alone.
    makeDatabase(db);
    const std::string help = kGeneralHelp;
    const std::string unknown = "Unknown type of reader 'xx'\n" + help;
    const RunCase cases[] = {
        {{}, "Please specify filetype and database location\n" + help},
        {{"-?"}, help},
        {{"-d", db}, "Please specify filetype\n" + help},
        {{"-d", db, "-?"}, help},
        {{"stray"}, help},
        {{"-d", "a"}, "Please specify filetype\n" + help},
        {{"-t", "xx"}, unknown},
        {{"-t", "xx", "-d", db}, unknown},
        {{"-t", "UK_RT", "-d", db}, "Unknown type of reader 'UK_RT'\n" + help},
        {{"-t", "xx", "-d", missing},
         unknown + "Unable to open database '" + missing +
             "'\nMessage from sqlite: unable to open database file\n"},
    };
    for (const RunCase& c : cases) {
        const RunResult run = runQuarnel(c.args);
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
        // Only the low eight bits of an exit status reach the parent, so -1 arrives as 255.
        EXPECT_EQ(run.status, 255);
    }
    struct stat st;
    EXPECT_NE(stat(missing.c_str(), &st), 0) << "a missing database must not be created";
}

}  // namespace
