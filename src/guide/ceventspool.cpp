/*
 * Holds encoded programmes in named chains, in memory up to a limit and beyond that in one
 * temporary file. add serialises a record into its chain's buffer; a full buffer becomes a block,
 * which keepBlock either retains or passes to writeBlock. Blocks of different chains lie mixed in
 * the file, so each names its chain's previous one. take follows those links, restores the records
 * in the order they were added and forgets the chain. The first error from opening, writing or
 * reading is kept, and add refuses records from then on.
 */
#include "guide/ceventspool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dvb/cencodedevent.h"

namespace {

// A chain is written in blocks of about this size, each naming the block
// before it: few reads bring a chain back, and little is held per chain.
const size_t kBlockSize = 2048;
// A block: where the chain's block before it lies (-1: none), and the
// length of its records.
const size_t kBlockHeader = 8 + 4;
// A record: start, stop, source, tag, length, then the event's bytes.
const size_t kRecordHeader = 8 + 8 + 4 + 4 + 4;

// Writes the lowest byte first whatever the machine's own order: 0x1234 in 4 bytes is 34 12 00 00.
// get reverses this and must be given the same width.
void put(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint64_t get(const char* in, int bytes) {
    uint64_t value = 0;
    // Without the cast, a byte of 0x80 or more would be sign-extended where char is signed and
    // would overwrite the higher bits.
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(in[i]);
    return value;
}

bool writeAll(int fd, const std::string& bytes, long long at) {
    size_t done = 0;
    while (done < bytes.size()) {
        // pwrite may store fewer bytes than asked, so the loop resumes after those already
        // written. The position is explicit and the descriptor's own offset plays no part.
        const ssize_t wrote =
            pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at) + done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

bool readAll(int fd, char* into, size_t length, long long at) {
    size_t done = 0;
    while (done < length) {
        const ssize_t got = pread(fd, into + done, length - done, static_cast<off_t>(at) + done);
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file ended before `length` bytes arrived; a partial read counts as
        // failure.
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

std::string defaultSpoolFolder() {
    const char* tmp = getenv("TMPDIR");
    return tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
}

cEventSpool::cEventSpool(const std::string& folder, size_t memoryBytes)
    : _folder(folder), _memoryBytes(memoryBytes) {}

bool cEventSpool::openFile() {
    // The file is made only when a block first has to go to disk, and a failed attempt is not
    // repeated.
    if (_fd >= 0) return true;
    if (!_error.empty()) return false;
    std::string name = _folder + "/quarnel-spool-XXXXXX";
    // mkostemp writes the chosen name over the X's, hence the writable string. O_CLOEXEC closes
    // the descriptor in programs that this process executes.
    _fd = mkostemp(&name[0], O_CLOEXEC);
    if (_fd < 0) {
        _error = "Unable to make a file in '" + _folder + "': " + strerror(errno);
        return false;
    }
    // Only the name goes: the data stays reachable through _fd, and the system frees the space
    // once the descriptor is closed, even if the process dies.
    unlink(name.c_str());
    return true;
}

cEventSpool::~cEventSpool() {
    if (_fd >= 0) close(_fd);
}

void cEventSpool::fail(const std::string& what) {
    // Keeps the first error, and reads errno, so it has to be called before anything else can
    // change that.
    if (_error.empty())
        _error = "Unable to " + what + " the guide's programmes held on disk: " + strerror(errno);
}

bool cEventSpool::add(const std::string& chain, iEpgData& record, int tag) {
    if (!_error.empty()) return false;
    int length = 0;
    std::unique_ptr<U8[]> owned;
    // A record that holds its event lends the bytes; one that encodes on demand returns a new
    // array, which `owned` frees after the copy below.
    const U8* bytes = record.heldEvent(length);
    if (bytes == nullptr) {
        U8* made = nullptr;
        record.getEventStruct(made, length);
        owned.reset(made);
        bytes = made;
    }
    tChain& kept = _chains[chain];
    std::string& out = kept.buffer;
    // These fields must keep the order and widths that unpack reads, 28 bytes in all, as
    // kRecordHeader says.
    put(out, static_cast<uint64_t>(static_cast<int64_t>(record.getStartTime())), 8);
    put(out, static_cast<uint64_t>(static_cast<int64_t>(record.getStopTime())), 8);
    put(out, static_cast<uint32_t>(record.getSource()), 4);
    put(out, static_cast<uint32_t>(tag), 4);
    put(out, static_cast<uint32_t>(length), 4);
    out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    // The size is tested after appending, so records are never split between blocks. With events
    // of 150 bytes, 178 with the header, eleven make 1958 bytes and the twelfth closes the block
    // at 2136.
    return out.size() < kBlockSize || keepBlock(kept);
}

bool cEventSpool::keepBlock(tChain& chain) {
    // Once a chain has a block on disk, its later ones go there too, even if memory has become
    // free. take depends on this: it returns held blocks before those on disk.
    if (chain.lastBlock < 0 && _heldBytes + chain.buffer.size() <= _memoryBytes) {
        _heldBytes += chain.buffer.size();
        chain.held.push_back(std::move(chain.buffer));
        chain.held.back().shrink_to_fit();
        chain.buffer.clear();
        return true;
    }
    return writeBlock(chain);
}

bool cEventSpool::writeBlock(tChain& chain) {
    if (!openFile()) return false;
    std::string block;
    put(block, static_cast<uint64_t>(chain.lastBlock), 8);
    put(block, chain.buffer.size(), 4);
    block += chain.buffer;
    if (!writeAll(_fd, block, _end)) {
        fail("write");
        return false;
    }
    // The chain and the end of the file move on only after the whole block is written, so no link
    // ever points to a partial block.
    chain.lastBlock = _end;
    _end += static_cast<long long>(block.size());
    // Swapping with an empty string gives up the buffer's memory, which clear() may keep.
    std::string().swap(chain.buffer);
    return true;
}

bool cEventSpool::readBlock(long long at, long long& previous, std::string& records) {
    char header[kBlockHeader];
    if (!readAll(_fd, header, sizeof header, at)) return false;
    previous = static_cast<long long>(static_cast<int64_t>(get(header, 8)));
    records.resize(get(header + 8, 4));
    return readAll(_fd, &records[0], records.size(), at + static_cast<long long>(kBlockHeader));
}

bool cEventSpool::blocksOf(long long last, std::vector<long long>& blocks) {
    // Offset 0 is a valid block, so only a negative link ends the walk. If a chain's blocks lie at
    // 0 and 4296, the walk starts at 4296, reads the link 0 there, then a negative one, and yields
    // {4296, 0}.
    for (long long at = last; at >= 0;) {
        blocks.push_back(at);
        char header[kBlockHeader];
        if (!readAll(_fd, header, sizeof header, at)) return false;
        at = static_cast<long long>(static_cast<int64_t>(get(header, 8)));
    }
    return true;
}

void cEventSpool::unpack(const std::string& block, const std::string& key,
                         std::vector<std::pair<std::unique_ptr<iEpgData>, int>>& records) {
    for (size_t at = 0; at + kRecordHeader <= block.size();) {
        const char* p = block.data() + at;
        const time_t start = static_cast<time_t>(static_cast<int64_t>(get(p, 8)));
        const time_t stop = static_cast<time_t>(static_cast<int64_t>(get(p + 8, 8)));
        const int source = static_cast<int>(static_cast<int32_t>(get(p + 16, 4)));
        const int tag = static_cast<int>(static_cast<int32_t>(get(p + 20, 4)));
        const size_t length = get(p + 24, 4);
        // A length that runs past the block ends the unpacking, so nothing is read beyond its
        // bytes.
        if (at + kRecordHeader + length > block.size()) break;
        records.emplace_back(std::unique_ptr<iEpgData>(new cEncodedEvent(
                                 key, reinterpret_cast<const U8*>(p + kRecordHeader),
                                 static_cast<int>(length), start, stop, source)),
                             tag);
        at += kRecordHeader + length;
    }
}

// Appends to `records` and uses the chain up: a second call finds nothing and returns true, as for
// an unknown name. If a read fails, records already unpacked stay in the vector.
bool cEventSpool::take(const std::string& chain, const std::string& key,
                       std::vector<std::pair<std::unique_ptr<iEpgData>, int>>& records) {
    const auto found = _chains.find(chain);
    if (found == _chains.end()) return true;
    // Where the blocks lie, newest first; then each block in the order written.
    std::vector<long long> blocks;
    // Moved out first, because the erase below destroys the chain's entry.
    const std::string last = std::move(found->second.buffer);
    const std::vector<std::string> held = std::move(found->second.held);
    const bool located = found->second.lastBlock < 0 || blocksOf(found->second.lastBlock, blocks);
    _chains.erase(found);
    if (!located) {
        fail("read");
        return false;
    }
    for (const std::string& block : held) {
        _heldBytes -= block.size();
        unpack(block, key, records);
    }
    std::string block;
    // Backwards through a newest-first list, so the oldest block on disk is unpacked first.
    for (auto at = blocks.rbegin(); at != blocks.rend(); ++at) {
        long long previous;
        if (!readBlock(*at, previous, block)) {
            fail("read");
            return false;
        }
        unpack(block, key, records);
    }
    // The unfinished buffer holds the latest records and therefore comes last.
    unpack(last, key, records);
    return true;
}
