// What the tests of quarnel-sync share: test guides, servers on loopback
// (nginx, the faulty server), and the fixture that runs the sync.
#ifndef QUARNEL_TESTS_SYNCTESTUTIL_H
#define QUARNEL_TESTS_SYNCTESTUTIL_H

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "testutil.h"

const char kServices[] =
    "insert into services values ('1:1:1', 'Alpha', 'P');"
    "insert into services values ('2:2:2', 'Beta', 'P');"
    "insert into services values ('3:3:3', 'Gamma', 'P');";

// One programme of a test guide: its channel (a service's name), its start
// in hours from the test's base time, its length in hours, and its title.
struct Programme {
    std::string channel;
    double hour;
    double hours;
    std::string title;
    std::string subTitle = "";  // the episode, where it is known
};

// A guide of `programmes` whose channels are `channels`, each named as its id.
inline std::string xmltvGuide(time_t base, const std::vector<Programme>& programmes,
                              const std::vector<std::string>& channels = {"Alpha", "Beta",
                                                                          "Gamma"}) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    for (const std::string& name : channels)
        xml += "<channel id=\"" + name + "\"><display-name>" + name + "</display-name></channel>\n";
    for (const Programme& p : programmes) {
        const time_t start = base + static_cast<time_t>(p.hour * 3600);
        const time_t stop = start + static_cast<time_t>(p.hours * 3600);
        xml += "<programme start=\"" + xmltvTime(start) + "\" stop=\"" + xmltvTime(stop) +
               "\" channel=\"" + p.channel + "\"><title>" + p.title + "</title>" +
               (p.subTitle.empty() ? "" : "<sub-title>" + p.subTitle + "</sub-title>") +
               "</programme>\n";
    }
    return xml + "</tv>\n";
}

// A free port on 127.0.0.1, for a server to take.
inline int freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no free port");
    close(fd);
    return ntohs(address.sin_port);
}

inline bool accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

// A server process of the test's, stopped with the object.
class Server {
  public:
    // Starts `argv`; with `portFromOutput`, reads the port from its first line.
    Server(std::vector<std::string> argv, int port) : port_(port) {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            std::vector<char*> args;
            for (std::string& word : argv) args.push_back(&word[0]);
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        close(out[1]);
        if (port_ == 0) {
            std::string line;
            char c;
            while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
            port_ = atoi(line.c_str());
        }
        close(out[0]);
        for (int i = 0; i < 100 && !accepts(port_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!accepts(port_)) throw std::runtime_error("the server did not start: " + argv[0]);
    }
    ~Server() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    int port() const { return port_; }

  private:
    pid_t pid_ = -1;
    int port_;
};

class SyncTest : public ::testing::Test {
  protected:
    void SetUp() override { makeDatabase(db, kServices); }

    // Writes the configuration: the cache section, then `sources`.
    void configure(const std::string& sources, int hours = 72) {
        writeFile(conf, "[cache]\ndatabase = " + db + "\nwindow = " + std::to_string(hours) +
                            "\nstate = " + state + "\n\n" + sources);
    }

    RunResult sync(std::vector<std::string> args = {}, bool journal = false) {
        args.insert(args.begin(), {"-c", conf});
        return runProgram(QUARNEL_SYNC_BIN, args, [journal] {
            setenv("TZ", "UTC", 1);
            setenv("no_proxy", "*", 1);
            if (journal)
                setenv("JOURNAL_STREAM", "8:12345", 1);
            else
                unsetenv("JOURNAL_STREAM");
        });
    }

    // The start times of a service's rows, in hours from `base`.
    std::vector<double> starts(const std::string& key) {
        TestDb check(db);
        std::vector<double> hours;
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(check.handle(),
                           "select startTime from epgcache where serviceKey = ? order by startTime",
                           -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            hours.push_back(static_cast<double>(sqlite3_column_int64(stmt, 0) - base) / 3600);
        sqlite3_finalize(stmt);
        return hours;
    }

    std::string summary(const std::string& key) {
        TestDb check(db);
        return check.queryText(
            "select group_concat(eventId || '@' || startTime, ',') from "
            "(select * from epgcache where serviceKey = '" +
            key + "' order by startTime)");
    }

    TempDir dir;
    const std::string db = dir.path("epg.db");
    const std::string state = dir.path("state");
    const std::string conf = dir.path("sync.conf");
    // Whole hours ahead, so that every test guide is in the window.
    const time_t base = (time(nullptr) / 3600 + 1) * 3600;
};

inline size_t keepBody(char* data, size_t size, size_t count, void* text) {
    static_cast<std::string*>(text)->append(data, size * count);
    return size * count;
}

// The body of a plain GET of `url`.
inline std::string httpGet(const std::string& url) {
    std::string body;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keepBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return body;
}

inline void shell(const std::string& command) {
    if (system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// nginx serving `root` on a loopback port, and over TLS on another with a
// certificate for 127.0.0.1 of a test CA (`ca.pem` in `dir`) made now. Its
// access log has the status of each request, one a line.
class Nginx {
  public:
    Nginx(const TempDir& dir, const std::string& root) : port_(freePort()), tlsPort_(freePort()) {
        const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        shell("cd " + dir.path("") + " && openssl req -x509 " + key +
              " -keyout ca.key -out ca.pem -days 2 -subj '/CN=Quarnel test CA' 2>/dev/null && "
              "openssl req " +
              key +
              " -keyout server.key -out server.csr "
              "-subj '/CN=127.0.0.1' 2>/dev/null && "
              "echo 'subjectAltName=IP:127.0.0.1' > san.ext && "
              "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
              "-out server.pem -days 2 -extfile san.ext 2>/dev/null");
        log_ = dir.path("access.log");
        std::string conf = "daemon off;\nmaster_process off;\npid " + dir.path("nginx.pid") +
                           ";\nerror_log " + dir.path("error.log") + ";\nevents {}\nhttp {\n" +
                           "log_format statuses '$status $uri';\naccess_log " + log_ +
                           " statuses;\n";
        for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
            conf += std::string(temp) + "_temp_path " + dir.path(temp) + ";\n";
        // Over TLS, /to-http sends the client on to the plain server.
        conf += "server { listen 127.0.0.1:" + std::to_string(port_) + "; root " + root +
                "; }\nserver { listen 127.0.0.1:" + std::to_string(tlsPort_) + " ssl; root " +
                root + "; ssl_certificate " + dir.path("server.pem") + "; ssl_certificate_key " +
                dir.path("server.key") + "; location = /to-http { return 302 " + url("uk.xml.gz") +
                "; } }\n}\n";
        writeFile(dir.path("nginx.conf"), conf);
        server_.reset(new Server({"nginx", "-p", dir.path(""), "-c", dir.path("nginx.conf"), "-e",
                                  dir.path("error.log")},
                                 port_));
        for (int i = 0; i < 100 && !accepts(tlsPort_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::string url(const std::string& file) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + file;
    }
    std::string tlsUrl(const std::string& file) const {
        return "https://127.0.0.1:" + std::to_string(tlsPort_) + "/" + file;
    }
    // The requests served since the last call, as "<status> <path>" lines.
    std::string requests() {
        const std::string all = readFile(log_);
        const std::string fresh = all.substr(seen_);
        seen_ = all.size();
        return fresh;
    }

  private:
    int port_, tlsPort_;
    std::string log_;
    size_t seen_ = 0;
    std::unique_ptr<Server> server_;
};

// When a file was last written, and its size: to tell that nothing wrote it.
inline std::string fileStamp(const std::string& file) {
    struct stat info;
    stat(file.c_str(), &info);
    return std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + "/" +
           std::to_string(info.st_size);
}

#endif
