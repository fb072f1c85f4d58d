#include "sync/cstatefolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The state folder: the sync's own, which others may pass through to read
// the night's verdict by name, but neither list nor write.
const mode_t kFolderMode = 0711;

// The mask drops the file type bits: 040775 gives "0775".
std::string modeText(mode_t mode) {
    char text[8];
    snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// write may take part of the text: of 10 bytes it takes 4, and the next call offers the 6 left
// from offset 4.
bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

}  // namespace

cStateFolder::~cStateFolder() {
    if (_fd >= 0) close(_fd);
}

bool cStateFolder::prepare() {
    if (mkdir(_path.c_str(), kFolderMode) != 0 && errno != EEXIST) {
        _error = "Unable to make the state folder '" + _path + "': " + strerror(errno);
        return false;
    }
    struct stat info;
    if (lstat(_path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        _error = "The state folder '" + _path + "' is a symbolic link: name the folder itself";
        return false;
    }
    // Opened without following a link, and checked as opened: what is
    // checked is what is used.
    const int fd = open(_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode)) {
        if (fd >= 0) close(fd);
        _error = "The state folder '" + _path + "' is not a folder";
        return false;
    }
    if (info.st_uid != geteuid()) {
        close(fd);
        _error = "The state folder '" + _path + "' belongs to another user (uid " +
                 std::to_string(info.st_uid) + "): it must be the sync's own (uid " +
                 std::to_string(geteuid()) + ")";
        return false;
    }
    // Others who may write here could plant what a run writes or reads.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        close(fd);
        _error = "The state folder '" + _path + "' may be written by others (mode " +
                 modeText(info.st_mode) + "): make it 0711";
        return false;
    }
    // A monitor of another user reads the night's verdict by its name (the
    // folder lets it pass, not list); a folder made before keeps others out.
    if ((info.st_mode & (S_IXGRP | S_IXOTH)) != (S_IXGRP | S_IXOTH) &&
        fchmod(fd, (info.st_mode & 07777) | S_IXGRP | S_IXOTH) != 0) {
        close(fd);
        _error = "Unable to let monitors read the state folder '" + _path + "': " + strerror(errno);
        return false;
    }
    if (_fd >= 0) close(_fd);
    _fd = fd;
    return true;
}

bool cStateFolder::syncEntries() { return _fd < 0 || fsync(_fd) == 0; }

int cStateFolder::openLock() {
    // O_CLOEXEC keeps a program started during the run from inheriting the lock and holding it on.
    const int fd = open(file("lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    // A lock others can open is one they can hold: it is the owner's alone.
    if (fd >= 0) fchmod(fd, 0600);
    return fd;
}

int cStateFolder::create(const std::string& name, int mode) {
    const std::string path = file(name);
    // What is there goes first: a link is removed, never written through.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                static_cast<mode_t>(mode));
}

bool cStateFolder::replace(const std::string& name, const std::string& text, int mode) {
    std::string fresh = file("." + name + "-XXXXXX");
    const int fd = mkostemp(&fresh[0], O_CLOEXEC);
    if (fd < 0) return false;
    const bool written =
        fchmod(fd, static_cast<mode_t>(mode)) == 0 && writeAll(fd, text) && fsync(fd) == 0;
    if (close(fd) != 0 || !written || rename(fresh.c_str(), file(name).c_str()) != 0) {
        unlink(fresh.c_str());
        return false;
    }
    return syncEntries();
}
