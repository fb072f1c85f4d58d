#ifndef QUARNEL_CSYNCCONFIG_H
#define QUARNEL_CSYNCCONFIG_H

#include <string>
#include <vector>

// One guide quarnel-sync keeps: where it comes from and how it is read.
struct tSyncSource {
    enum tOrigin { URL, FILE_PATH, GRABBER };

    std::string name;  // from "[source <name>]"; also its files' name in the state folder
    int line = 0;      // of its section heading
    tOrigin origin = URL;
    std::string location;  // the URL, the file, or the grabber's command line
    std::string type = "xmltv";
    std::string map;           // the XMLTV reader's channel map; empty: by name
    int mapLine = 0;           // the line that names it
    std::string mapAsWritten;  // as that line writes it
    std::string service;       // the Radio Times reader's one service: a name or a key
    long long shift = 0;       // seconds added to every time of the guide
    std::string language;      // preferred among a programme's texts, as quarnel -l
    std::string authority;     // of CRIDs where the guide names no source, as quarnel -a
    std::string timezone;      // whose wall-clock times the guide's are; "" as they say
    std::string caFile;        // certificates that verify the server, besides the system's
    long long budget = 600;    // seconds a fetch or a grabber may take, retries and all
    long stallTimeout = 60;    // seconds a download may go without a byte
    long long maxBytes = 512LL * 1024 * 1024;  // the largest guide taken
};

// What quarnel-sync's configuration file says.
struct tSyncConfig {
    std::string database;
    int databaseLine = 0;          // the line that names it
    long long window = 3 * 86400;  // seconds, as quarnel -w takes it in hours
    std::string state = "/var/lib/quarnel";
    std::vector<tSyncSource> sources;  // in priority order: the first wins
};

// Reads the INI file `path` into `config`; false with `error` set to a
// message that names the file, the line and the key. A relative path in it
// (database, state, map, ca_file, file) is relative to the file's folder;
// a configuration without any source is one (it asks for nothing yet).
bool readSyncConfig(const std::string& path, tSyncConfig& config, std::string& error);

#endif
