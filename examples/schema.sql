-- The two tables of a receiver's EPG cache that the importer reads and fills.
CREATE TABLE services (
    serviceKey TEXT,
    name TEXT,
    provider TEXT
);
CREATE TABLE epgcache (
    serviceKey TEXT,
    eventId INTEGER,
    startTime INTEGER,
    stopTime INTEGER,
    source INTEGER,
    eitData BLOB
);
