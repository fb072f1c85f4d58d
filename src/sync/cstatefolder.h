#ifndef QUARNEL_CSTATEFOLDER_H
#define QUARNEL_CSTATEFOLDER_H

#include <string>

// The folder where quarnel-sync keeps its copies, state and lock, written so
// that nothing planted in it can turn a write elsewhere: a file is made anew
// (never through a link that was there) or replaced by a rename, and a
// folder that others may write is refused.
class cStateFolder {
  public:
    explicit cStateFolder(std::string path) : _path(std::move(path)) {}
    ~cStateFolder();
    cStateFolder(const cStateFolder&) = delete;
    cStateFolder& operator=(const cStateFolder&) = delete;

    const std::string& path() const { return _path; }
    std::string file(const std::string& name) const { return _path + "/" + name; }

    // Makes the folder (mode 0700) if it is missing; false, error() saying
    // why, when it cannot be made, is a link, belongs to another user than
    // the one the sync runs as, or others may write into it: whoever owns
    // it could plant a guide copy or a state that the sync would store.
    bool prepare();
    // Makes the renames in the folder durable (the folder's own entry on
    // the disk), so that a power cut leaves the old file or the new, never
    // neither; false when it cannot.
    bool syncEntries();
    // Opens the lock file (mode 0600, never through a link); -1 when it cannot.
    int openLock();
    // Makes `name` anew for writing with `mode`, whatever was there (a link
    // is removed, not followed); the descriptor, or -1.
    int create(const std::string& name, int mode = 0600);
    // Replaces `name` whole with `text` (mode `mode`): written to a file of
    // its own in the folder, on the disk, then renamed over it, so that a box
    // that loses power keeps the old file or the new. False when it fails.
    bool replace(const std::string& name, const std::string& text, int mode = 0600);

    const std::string& error() const { return _error; }

  private:
    std::string _path;
    std::string _error;
    int _fd = -1;  // the folder, once prepared
};

#endif
