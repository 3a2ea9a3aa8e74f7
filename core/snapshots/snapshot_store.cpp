#include "snapshots/snapshot_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <rapidjson/reader.h>

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "foundation/atomic_file.h"
#include "foundation/errors.h"
#include "foundation/fnv1a.h"
#include "foundation/json.h"
#include "foundation/json_dom.h"
#include "foundation/parallel_work.h"
#include "foundation/state_file.h"
#include "foundation/unique_fd.h"
#include "snapshots/snapshot_json.h"

namespace tessik {

const char* SnapshotStoreException::what() const noexcept {
    return error_ == SnapshotStoreError::incompleteSnapshot ? "SnapshotStoreError.incompleteSnapshot"
                                                            : "SnapshotStoreError.corruptStore";
}

namespace {

[[noreturn]] void corrupt() { throw SnapshotStoreException(SnapshotStoreError::corruptStore); }

// Reads the file through a fixed buffer: the whole text is never in memory at
// once. A NUL after the last byte read tells the reader where the text ends.
class FdReadStream {
public:
    typedef char Ch;
    explicit FdReadStream(int fd) : fd_(fd), buffer_(1 << 20) {
        current_ = end_ = buffer_.data();
        fill();
    }

    Ch Peek() const { return *current_; }
    Ch Take() {
        Ch c = *current_;
        if (current_ != end_) {
            ++current_;
            if (current_ == end_ && !eof_) fill();
        }
        return c;
    }
    size_t Tell() const { return consumed_ + static_cast<size_t>(current_ - buffer_.data()); }

    // Part of the stream concept; never called for reading.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch*) { return 0; }

    // The read's errno once a read failed, else 0.
    int error() const { return error_; }

private:
    void fill() {
        consumed_ += static_cast<size_t>(end_ - buffer_.data());
        size_t got = 0;
        while (got < buffer_.size() - 1) {
            ssize_t n = ::read(fd_, buffer_.data() + got, buffer_.size() - 1 - got);
            if (n < 0) {
                if (errno == EINTR) continue;
                error_ = errno;
                break;
            }
            if (n == 0) break;
            got += static_cast<size_t>(n);
        }
        current_ = buffer_.data();
        end_ = buffer_.data() + got;
        *end_ = '\0';
        if (got == 0) eof_ = true;
    }

    int fd_;
    std::vector<char> buffer_;
    Ch* current_ = nullptr;
    Ch* end_ = nullptr;
    size_t consumed_ = 0;
    bool eof_ = false;
    int error_ = 0;
};

// Reads the file or a part of it from reader events, as strictly as the
// records demand: a required key missing or of the wrong type, an unknown kind
// or reason, a damaged path or a negative size fails the whole text.
//  - index: the whole file; every record is checked and none is kept, and
//    each snapshot's place in the file is noted.
//  - snapshot: one snapshot object.
//  - entries: an array of entries.
//
// The reader calls StartObject, StartArray, EndObject and EndArray before it
// takes their bracket, so `tell` then gives the bracket's own place.
class EnvelopeHandler {
public:
    enum class Mode { index, snapshot, entries };
    using Tell = std::function<uint64_t()>;
    EnvelopeHandler(Mode mode, Tell tell) : mode_(mode), tell_(std::move(tell)), keepEntries_(mode != Mode::index) {}

    bool Null() {
        if (skipping()) return true;
        if (field_ == Field::unknown) return done();
        if (ctx() == Ctx::entry && field_ == Field::modifiedAt) {
            entry_.modifiedAt.reset();
            return done();
        }
        return false;
    }
    bool Bool(bool b) {
        if (skipping()) return true;
        if (field_ == Field::unknown) return done();
        if (ctx() == Ctx::snapshot && field_ == Field::isComplete) {
            snapshot_.isComplete = b;
            return seen(snapshotSeen_, 5);
        }
        if (ctx() == Ctx::entry && field_ == Field::isDirectory) {
            entry_.isDirectory = b;
            return seen(recordSeen_, 3);
        }
        return false;
    }
    bool Int(int i) { return integer(i); }
    bool Uint(unsigned u) { return integer(u); }
    bool Int64(int64_t i) { return integer(i); }
    bool Uint64(uint64_t u) { return u > static_cast<uint64_t>(INT64_MAX) ? fail() : integer(static_cast<int64_t>(u)); }
    bool Double(double) {
        if (skipping()) return true;
        return field_ == Field::unknown ? done() : false;
    }
    // Numbers come as text (json::parseFlags) and are converted by the shared helper.
    bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
        auto number = json::numberFromText(std::string_view(s, n));
        if (!number) return false;
        switch (number->kind) {
            case json::Number::Kind::int64: return Int64(number->int64Value);
            case json::Number::Kind::uint64: return Uint64(number->uint64Value);
            case json::Number::Kind::real: return Double(number->doubleValue);
        }
        return false;
    }

    bool String(const char* s, rapidjson::SizeType n, bool) {
        if (skipping()) return true;
        if (field_ == Field::unknown) return done();
        std::string_view text(s, n);
        try {
            switch (ctx()) {
                case Ctx::snapshot:
                    if (field_ == Field::id) {
                        snapshot_.id = SnapshotJson::idFromJson(text);
                        return seen(snapshotSeen_, 0);
                    }
                    if (field_ == Field::rootPath) {
                        snapshot_.rootPath.assign(text);
                        return seen(snapshotSeen_, 1);
                    }
                    if (field_ == Field::capturedAt) {
                        snapshot_.capturedAt = SnapshotJson::dateFromJson(text, "capturedAt");
                        return seen(snapshotSeen_, 2);
                    }
                    return false;
                case Ctx::entry:
                    if (field_ == Field::relativePath) {
                        SnapshotJson::checkRelativePath(text);
                        entryPath_.assign(text);
                        return seen(recordSeen_, 0);
                    }
                    if (field_ == Field::modifiedAt) {
                        entry_.modifiedAt = SnapshotJson::dateFromJson(text, "modifiedAt");
                        return done();
                    }
                    if (field_ == Field::kind) {
                        entry_.kind = SnapshotJson::kindFromJson(text);
                        return seen(recordSeen_, 2);
                    }
                    return false;
                case Ctx::issue:
                    if (field_ == Field::relativePath) {
                        SnapshotJson::checkRelativePath(text);
                        issue_.relativePath.assign(text);
                        return seen(recordSeen_, 0);
                    }
                    if (field_ == Field::reason) {
                        issue_.reason = SnapshotJson::reasonFromJson(text);
                        return seen(recordSeen_, 1);
                    }
                    return false;
                default:
                    return false;
            }
        } catch (const json::DecodeError&) {
            return false;
        }
    }

    bool StartObject() {
        if (skipping() || field_ == Field::unknown) return skip();
        switch (ctx()) {
            case Ctx::top:
                if (finished_) return false;
                if (mode_ == Mode::snapshot) return startSnapshot();
                if (mode_ != Mode::index) return false;
                envelopeSeen_ = 0;
                stack_.push_back(Ctx::envelope);
                return true;
            case Ctx::snapshots:
                place_ = SnapshotStore::IndexedSnapshot{};
                place_.begin = tell_();
                return startSnapshot();
            case Ctx::entries:
                entry_.modifiedAt.reset();
                recordSeen_ = 0;
                stack_.push_back(Ctx::entry);
                return true;
            case Ctx::issues:
                recordSeen_ = 0;
                stack_.push_back(Ctx::issue);
                return true;
            default:
                return false;
        }
    }

    bool Key(const char* s, rapidjson::SizeType n, bool) {
        if (skipping()) return true;
        std::string_view k(s, n);
        field_ = Field::unknown;
        switch (ctx()) {
            case Ctx::envelope:
                if (k == "schemaVersion") field_ = Field::schemaVersion;
                else if (k == "snapshots") field_ = Field::snapshots;
                break;
            case Ctx::snapshot:
                if (k == "id") field_ = Field::id;
                else if (k == "rootPath") field_ = Field::rootPath;
                else if (k == "capturedAt") field_ = Field::capturedAt;
                else if (k == "entries") field_ = Field::entries;
                else if (k == "issues") field_ = Field::issues;
                else if (k == "isComplete") field_ = Field::isComplete;
                break;
            case Ctx::entry:
                if (k == "relativePath") field_ = Field::relativePath;
                else if (k == "allocatedSize") field_ = Field::allocatedSize;
                else if (k == "modifiedAt") field_ = Field::modifiedAt;
                else if (k == "kind") field_ = Field::kind;
                else if (k == "isDirectory") field_ = Field::isDirectory;
                break;
            case Ctx::issue:
                if (k == "relativePath") field_ = Field::relativePath;
                else if (k == "reason") field_ = Field::reason;
                break;
            default:
                return false;
        }
        return true;
    }

    bool EndObject(rapidjson::SizeType) {
        if (skipping()) return unskip();
        switch (ctx()) {
            case Ctx::envelope:
                if (envelopeSeen_ != 0b11) return false;
                stack_.pop_back();
                finished_ = true;
                break;
            case Ctx::snapshot:
                if (snapshotSeen_ != 0b111111) return false;
                stack_.pop_back();
                if (mode_ == Mode::index) {
                    place_.rootPath = std::move(snapshot_.rootPath);
                    place_.id = snapshot_.id;
                    place_.capturedAt = snapshot_.capturedAt;
                    place_.end = tell_() + 1;
                    place_.entryCount = entryCount_;
                    index_.push_back(std::move(place_));
                    snapshot_ = ScanSnapshot{};
                } else {
                    finished_ = true;
                }
                break;
            case Ctx::entry:
                if (recordSeen_ != 0b1111) return false;
                stack_.pop_back();
                ++entryCount_;
                if (keepEntries_)
                    snapshot_.entries.emplace_back(entryPath_, entry_.allocatedSize, entry_.modifiedAt, entry_.kind,
                                                   entry_.isDirectory);
                entry_ = SnapshotEntry{};
                break;
            case Ctx::issue:
                if (recordSeen_ != 0b11) return false;
                stack_.pop_back();
                if (keepEntries_) snapshot_.issues.push_back(std::move(issue_));
                issue_ = ScanIssue{};
                break;
            default:
                return false;
        }
        return done();
    }

    bool StartArray() {
        if (skipping() || field_ == Field::unknown) return skip();
        if (ctx() == Ctx::top && mode_ == Mode::entries && !finished_) {
            stack_.push_back(Ctx::entries);
            return true;
        }
        if (ctx() == Ctx::envelope && field_ == Field::snapshots) {
            stack_.push_back(Ctx::snapshots);
            return seen(envelopeSeen_, 1);
        }
        if (ctx() == Ctx::snapshot && field_ == Field::entries) {
            if (snapshotSeen_ & (1u << 3)) return false;
            stack_.push_back(Ctx::entries);
            snapshotSeen_ |= 1u << 3;
            if (mode_ == Mode::index) place_.entriesBegin = tell_() + 1;
            return true;
        }
        if (ctx() == Ctx::snapshot && field_ == Field::issues) {
            stack_.push_back(Ctx::issues);
            snapshotSeen_ |= 1u << 4;
            return true;
        }
        return false;
    }

    bool EndArray(rapidjson::SizeType) {
        if (skipping()) return unskip();
        if (ctx() == Ctx::entries && mode_ == Mode::index) place_.entriesEnd = tell_();
        stack_.pop_back();
        if (stack_.empty() && mode_ == Mode::entries) finished_ = true;
        return done();
    }

    bool finished() const { return finished_; }
    int64_t schemaVersion() const { return envelope_.schemaVersion; }
    std::vector<SnapshotStore::IndexedSnapshot> takeIndex() { return std::move(index_); }
    ScanSnapshot takeSnapshot() { return std::move(snapshot_); }
    SnapshotEntries takeEntries() { return std::move(snapshot_.entries); }

private:
    enum class Ctx : uint8_t { top, envelope, snapshots, snapshot, entries, entry, issues, issue };
    enum class Field : uint8_t {
        none, unknown, schemaVersion, snapshots, id, rootPath, capturedAt, entries, issues, isComplete,
        relativePath, allocatedSize, modifiedAt, kind, isDirectory, reason
    };

    Ctx ctx() const { return stack_.empty() ? Ctx::top : stack_.back(); }
    bool startSnapshot() {
        snapshot_ = ScanSnapshot{};
        snapshotSeen_ = 0;
        entryCount_ = 0;
        stack_.push_back(Ctx::snapshot);
        return true;
    }
    bool skipping() const { return skipDepth_ > 0; }
    bool skip() {
        ++skipDepth_;
        return true;
    }
    bool unskip() {
        if (--skipDepth_ == 0) field_ = Field::none;
        return true;
    }
    bool done() {
        field_ = Field::none;
        return true;
    }
    bool fail() { return false; }
    bool seen(uint32_t& mask, unsigned bit) {
        mask |= 1u << bit;
        return done();
    }

    bool integer(int64_t value) {
        if (skipping()) return true;
        if (field_ == Field::unknown) return done();
        if (ctx() == Ctx::envelope && field_ == Field::schemaVersion) {
            envelope_.schemaVersion = value;
            return seen(envelopeSeen_, 0);
        }
        if (ctx() == Ctx::entry && field_ == Field::allocatedSize) {
            if (value < 0) return false;
            entry_.allocatedSize = value;
            return seen(recordSeen_, 1);
        }
        return false;
    }

    Mode mode_;
    Tell tell_;
    std::vector<Ctx> stack_;
    Field field_ = Field::none;
    int skipDepth_ = 0;
    uint32_t envelopeSeen_ = 0, snapshotSeen_ = 0, recordSeen_ = 0;
    bool keepEntries_ = true;
    bool finished_ = false;
    ScanSnapshot snapshot_;
    SnapshotEntry entry_;
    std::string entryPath_;
    ScanIssue issue_;
    SnapshotStore::Envelope envelope_;
    SnapshotStore::IndexedSnapshot place_;
    uint64_t entryCount_ = 0;
    std::vector<SnapshotStore::IndexedSnapshot> index_;
};

SnapshotStore::FileIdentity identityOf(const struct stat& st) {
    return {static_cast<uint64_t>(st.st_dev),        static_cast<uint64_t>(st.st_ino),
            static_cast<uint64_t>(st.st_size),       static_cast<int64_t>(st.st_mtim.tv_sec),
            static_cast<int64_t>(st.st_mtim.tv_nsec), static_cast<int64_t>(st.st_ctim.tv_sec),
            static_cast<int64_t>(st.st_ctim.tv_nsec)};
}

std::string parentFolder(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Text made of a few pieces of memory read as one, so a part of the file can
// be parsed with a part of it left out or with brackets put around it.
class PiecesStream {
public:
    typedef char Ch;
    explicit PiecesStream(std::initializer_list<std::string_view> pieces) {
        for (auto p : pieces)
            if (!p.empty()) pieces_.push_back(p);
        next();
    }
    Ch Peek() const { return current_ != end_ ? *current_ : '\0'; }
    Ch Take() {
        if (current_ == end_) return '\0';
        Ch c = *current_++;
        if (current_ == end_) next();
        return c;
    }
    size_t Tell() const { return told_ + static_cast<size_t>(current_ - begin_); }
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch*) { return 0; }

private:
    void next() {
        told_ += static_cast<size_t>(current_ - begin_);
        if (piece_ < pieces_.size()) {
            begin_ = current_ = pieces_[piece_].data();
            end_ = begin_ + pieces_[piece_].size();
            ++piece_;
        } else {
            begin_ = current_ = end_ = nullptr;
        }
    }
    std::vector<std::string_view> pieces_;
    size_t piece_ = 0;
    const char* begin_ = nullptr;
    const char* current_ = nullptr;
    const char* end_ = nullptr;
    size_t told_ = 0;
};

// A read-only view of a part of the file.
class MappedRange {
public:
    MappedRange(int fd, uint64_t begin, uint64_t end) {
        static const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
        uint64_t start = begin / page * page;
        length_ = static_cast<size_t>(end - start);
        if (length_ == 0) return;
        void* p = ::mmap(nullptr, length_, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(start));
        if (p == MAP_FAILED) throw FsError::posix(errno);
        ::madvise(p, length_, MADV_WILLNEED);
        base_ = static_cast<const char*>(p);
        text_ = std::string_view(base_ + (begin - start), static_cast<size_t>(end - begin));
    }
    ~MappedRange() {
        if (base_) ::munmap(const_cast<char*>(base_), length_);
    }
    MappedRange(const MappedRange&) = delete;
    MappedRange& operator=(const MappedRange&) = delete;
    std::string_view text() const { return text_; }

private:
    const char* base_ = nullptr;
    size_t length_ = 0;
    std::string_view text_;
};

template <typename Stream>
bool parse(Stream& stream, EnvelopeHandler& handler) {
    rapidjson::Reader reader;
    rapidjson::ParseResult ok = reader.Parse<json::parseFlags>(stream, handler);
    return ok && handler.finished();
}

// The entries between the brackets of an entries array. Large arrays are cut
// where one entry ends and the next begins (a "}" "," "{" and a quote opening
// a key, which in valid JSON occurs nowhere else) and read on several threads;
// should a piece not read as whole entries, the array is read in one go, so
// the result is always that of reading it whole.
std::optional<SnapshotEntries> parseEntries(std::string_view text, unsigned threads) {
    constexpr size_t perThreadAtLeast = size_t(2) << 20;
    auto parseOne = [](std::string_view piece) -> std::optional<SnapshotEntries> {
        PiecesStream stream{"[", piece, "]"};
        EnvelopeHandler handler(EnvelopeHandler::Mode::entries, [] { return uint64_t(0); });
        if (!parse(stream, handler)) return std::nullopt;
        return handler.takeEntries();
    };
    size_t pieces = std::min<size_t>(threads, std::max<size_t>(1, text.size() / perThreadAtLeast));
    std::vector<std::string_view> cuts;
    size_t from = 0;
    for (size_t i = 1; i < pieces && from < text.size(); ++i) {
        size_t at = std::max(from, text.size() * i / pieces);
        for (;;) {
            at = text.find("},{\"", at);
            if (at == std::string_view::npos) break;
            if (at + 4 < text.size() && std::isalpha(static_cast<unsigned char>(text[at + 4]))) break;
            ++at;
        }
        if (at == std::string_view::npos) break;
        cuts.push_back(text.substr(from, at + 1 - from));
        from = at + 2;
    }
    cuts.push_back(text.substr(from));
    if (cuts.size() > 1) {
        std::vector<std::optional<SnapshotEntries>> parts(cuts.size());
        ParallelWork::forChunks(
            cuts.size(), 1,
            [&](size_t begin, size_t end) {
                for (size_t i = begin; i < end; ++i) {
                    try {
                        parts[i] = parseOne(cuts[i]);
                    } catch (...) {
                        parts[i].reset();  // read whole below, where a real failure is thrown
                    }
                }
            },
            static_cast<unsigned>(cuts.size()));
        bool whole = true;
        for (auto& part : parts) whole = whole && part.has_value();
        if (whole) {
            SnapshotEntries all = std::move(*parts[0]);
            for (size_t i = 1; i < parts.size(); ++i) all.append(std::move(*parts[i]));
            return all;
        }
    }
    return parseOne(text);
}

// The index kept beside the file: a magic line, the file identity, then each
// snapshot's realm, id, date and places, and a checksum of all before it.
// Anything that does not read back exactly is ignored and the index rebuilt.
// An index of an earlier form (the first had no change time) is never trusted.
constexpr std::string_view indexMagic = "varneth snapshot index 2\n";

uint64_t checksum(std::string_view bytes) { return Fnv1a::hash(bytes, SnapshotStore::indexChecksumBasis); }

void putU64(std::string& out, uint64_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }

std::string encodeIndex(const SnapshotStore::Index& index) {
    std::string out(indexMagic);
    const auto& id = index.identity;
    for (uint64_t v : {id.device, id.inode, id.size, static_cast<uint64_t>(id.modifiedSeconds),
                       static_cast<uint64_t>(id.modifiedNanoseconds), static_cast<uint64_t>(id.changedSeconds),
                       static_cast<uint64_t>(id.changedNanoseconds), uint64_t(index.snapshots.size())})
        putU64(out, v);
    for (const auto& s : index.snapshots) {
        for (uint64_t v : {s.begin, s.end, s.entriesBegin, s.entriesEnd, s.entryCount}) putU64(out, v);
        double seconds = s.capturedAt.timeIntervalSinceReferenceDate();
        uint64_t bits;
        std::memcpy(&bits, &seconds, sizeof bits);
        putU64(out, bits);
        out.append(s.id.uuidString());
        putU64(out, s.rootPath.size());
        out.append(s.rootPath);
    }
    putU64(out, checksum(out));
    return out;
}

std::optional<SnapshotStore::Index> decodeIndex(std::string_view in) {
    if (in.size() < indexMagic.size() + 8 || in.substr(0, indexMagic.size()) != indexMagic) return std::nullopt;
    uint64_t sum;
    std::memcpy(&sum, in.data() + in.size() - 8, 8);
    if (checksum(in.substr(0, in.size() - 8)) != sum) return std::nullopt;
    std::string_view rest = in.substr(indexMagic.size(), in.size() - 8 - indexMagic.size());
    auto u64 = [&rest](uint64_t& v) {
        if (rest.size() < 8) return false;
        std::memcpy(&v, rest.data(), 8);
        rest.remove_prefix(8);
        return true;
    };
    SnapshotStore::Index index;
    uint64_t sec, nsec, csec, cnsec, count;
    if (!u64(index.identity.device) || !u64(index.identity.inode) || !u64(index.identity.size) || !u64(sec) ||
        !u64(nsec) || !u64(csec) || !u64(cnsec) || !u64(count))
        return std::nullopt;
    index.identity.modifiedSeconds = static_cast<int64_t>(sec);
    index.identity.modifiedNanoseconds = static_cast<int64_t>(nsec);
    index.identity.changedSeconds = static_cast<int64_t>(csec);
    index.identity.changedNanoseconds = static_cast<int64_t>(cnsec);
    if (count > rest.size()) return std::nullopt;
    uint64_t previousEnd = 0;
    for (uint64_t i = 0; i < count; ++i) {
        SnapshotStore::IndexedSnapshot s;
        uint64_t bits, length;
        if (!u64(s.begin) || !u64(s.end) || !u64(s.entriesBegin) || !u64(s.entriesEnd) || !u64(s.entryCount) ||
            !u64(bits) || rest.size() < 36)
            return std::nullopt;
        double seconds;
        std::memcpy(&seconds, &bits, sizeof seconds);
        if (!std::isfinite(seconds)) return std::nullopt;
        s.capturedAt = Date(seconds);
        auto id = Uuid::fromString(rest.substr(0, 36));
        if (!id) return std::nullopt;
        s.id = *id;
        rest.remove_prefix(36);
        if (!u64(length) || length > rest.size()) return std::nullopt;
        s.rootPath.assign(rest.substr(0, length));
        rest.remove_prefix(length);
        // The places must lie in order inside the file, entries inside their snapshot.
        if (s.begin < previousEnd || s.begin >= s.end || s.end > index.identity.size || s.entriesBegin <= s.begin ||
            s.entriesBegin > s.entriesEnd || s.entriesEnd >= s.end)
            return std::nullopt;
        previousEnd = s.end;
        index.snapshots.push_back(std::move(s));
    }
    if (!rest.empty()) return std::nullopt;
    return index;
}

}  // namespace

// An advisory lock on a sidecar file, so two processes never interleave a
// read and a write of the store. The store file itself is replaced on every
// write, so it cannot carry the lock.
class SnapshotStore::CrossProcessLock {
public:
    // Waits at most `waitMilliseconds` for another holder, and not at all
    // once `stop` is set: throws FsError(EWOULDBLOCK) or Cancelled.
    CrossProcessLock(const std::string& storePath, bool exclusive, bool createFolder, int waitMilliseconds,
                     const std::stop_token& stop) {
        std::string folder = parentFolder(storePath);
        if (createFolder) createDirectories(folder, 0700);
        std::string lockPath = folder + "/." + PathText::lastComponent(storePath) + ".lock";
        fd_.reset(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600));
        if (!fd_) {
            // A reader goes on without the lock (a folder not there yet, a
            // read-only disk): a query must not fail for want of a lock file.
            // A writer must not write unguarded.
            if (!exclusive) return;
            throw FsError::posix(errno, lockPath);
        }
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
        while (::flock(fd_.get(), (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) throw FsError::posix(errno, lockPath);
            if (stop.stop_requested()) throw Cancelled();
            if (std::chrono::steady_clock::now() >= giveUp) throw FsError::posix(EWOULDBLOCK, lockPath);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    UniqueFd fd_;
};

// The store file, open for reading, or its absence.
class SnapshotStore::OpenFile {
public:
    OpenFile(const std::string& path, const Options& options) : contentsPath_(path) {
        // A link (dotfile and backup tools make them) is followed to its
        // target, which must be a regular file in a folder of the user's; the
        // save then replaces the target in its own folder, so the link stays.
        // A link to nothing is not the empty store: saving would replace it.
        struct stat link {};
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            contentsPath_ = StateFile::contentsPath(path);
        }
        // Opened without blocking: a named pipe or a device in the file's
        // place would otherwise hold the open, and everything waiting on the
        // store, forever. Only a regular file is read.
        const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (contentsPath_ != path ? O_NOFOLLOW : 0);
        const char* name = contentsPath_.c_str();
        fd_.reset(options.openFunction ? options.openFunction(name, flags) : ::open(name, flags));
        if (!fd_) {
            // Missing is the empty store; any other failure is reported as it is,
            // not taken for a damaged file.
            if (errno == ENOENT && contentsPath_ == path) return;
            throw FsError::posix(errno == ENOENT ? ENOLINK : errno == ELOOP && contentsPath_ != path ? EINVAL : errno,
                                 path);
        }
        struct stat st {};
        if (::fstat(fd_.get(), &st) != 0) throw FsError::posix(errno, path);
        if (!S_ISREG(st.st_mode)) throw FsError::posix(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, path);
        if (::fcntl(fd_.get(), F_SETFL, O_RDONLY) != 0) throw FsError::posix(errno, path);
        identity_ = identityOf(st);
    }
    bool missing() const { return !fd_; }
    int fd() const { return fd_.get(); }
    const FileIdentity& identity() const { return identity_; }
    // Where the contents are, and so where a save writes: the path, or the target of the link at it.
    const std::string& contentsPath() const { return contentsPath_; }

private:
    std::string contentsPath_;
    UniqueFd fd_;
    FileIdentity identity_;
};

SnapshotStore::SnapshotStore(FileUrl fileURL, Options options)
    : fileURL_(std::move(fileURL)), options_(std::move(options)) {
    if (options_.parseThreads == 0) options_.parseThreads = ParallelWork::limit();
}

SnapshotStore::~SnapshotStore() = default;

std::string SnapshotStore::indexPath() const {
    const std::string& path = fileURL_.path();
    return parentFolder(path) + "/." + PathText::lastComponent(path) + ".index";
}

const SnapshotStore::Index& SnapshotStore::currentIndex(OpenFile& file) {
    if (file.missing()) {
        held_.clear();
        index_ = Index{};
        return *index_;
    }
    if (index_ && index_->identity == file.identity()) return *index_;
    held_.clear();
    index_.reset();
    try {
        std::string kept = readWholeFile(indexPath(), size_t(64) << 20);
        if (auto index = decodeIndex(kept); index && index->identity == file.identity()) {
            index_ = std::move(index);
            return *index_;
        }
    } catch (const std::exception&) {
        // No usable index beside the file: build one.
    }
    if (::lseek(file.fd(), 0, SEEK_SET) != 0) throw FsError::posix(errno, fileURL_.path());
    FdReadStream stream(file.fd());
    EnvelopeHandler handler(EnvelopeHandler::Mode::index, [&stream] { return uint64_t(stream.Tell()); });
    bool ok = parse(stream, handler);
    if (stream.error() != 0) throw FsError::posix(stream.error(), fileURL_.path());
    if (!ok || handler.schemaVersion() != 1) corrupt();
    Index index{file.identity(), handler.takeIndex()};
    keepIndex(index);
    index_ = std::move(index);
    return *index_;
}

void SnapshotStore::keepIndex(const Index& index) const {
    // Only a saving, so it never replaces anything but an index of ours (or
    // nothing): whatever else stands at its place is left as it is.
    const std::string path = indexPath();
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 ? !S_ISREG(st.st_mode) : errno != ENOENT) return;
    try {
        writeFileAtomically(path, encodeIndex(index));
    } catch (const std::exception&) {
        // The next process builds it again.
    }
}

std::vector<size_t> SnapshotStore::matching(std::string_view rootPath) const {
    std::vector<size_t> positions;
    for (size_t i = 0; i < index_->snapshots.size(); ++i)
        if (index_->snapshots[i].rootPath == rootPath) positions.push_back(i);
    std::stable_sort(positions.begin(), positions.end(), [&](size_t a, size_t b) {
        return index_->snapshots[a].capturedAt < index_->snapshots[b].capturedAt;
    });
    return positions;
}

std::vector<size_t> SnapshotStore::newestPositions(std::string_view rootPath, size_t count) const {
    std::vector<size_t> positions = matching(rootPath);
    if (positions.size() > count) positions.erase(positions.begin(), positions.end() - static_cast<ptrdiff_t>(count));
    return positions;
}

SnapshotStore::SnapshotPtr SnapshotStore::snapshotAt(OpenFile& file, size_t position) {
    const IndexedSnapshot& place = index_->snapshots[position];
    auto& slot = held_[place.begin];
    if (auto alive = slot.lock()) return alive;

    MappedRange range(file.fd(), place.begin, place.end);
    std::string_view text = range.text();
    size_t entriesBegin = static_cast<size_t>(place.entriesBegin - place.begin);
    size_t entriesEnd = static_cast<size_t>(place.entriesEnd - place.begin);
    // The snapshot without its entries, then the entries on their own.
    PiecesStream stream{text.substr(0, entriesBegin), text.substr(entriesEnd)};
    EnvelopeHandler handler(EnvelopeHandler::Mode::snapshot, [] { return uint64_t(0); });
    if (!parse(stream, handler)) corrupt();
    ScanSnapshot snapshot = handler.takeSnapshot();
    auto entries = parseEntries(text.substr(entriesBegin, entriesEnd - entriesBegin), options_.parseThreads);
    if (!entries || entries->size() != place.entryCount || snapshot.id != place.id ||
        snapshot.rootPath != place.rootPath || snapshot.capturedAt != place.capturedAt)
        corrupt();
    snapshot.entries = std::move(*entries);
    auto shared = std::make_shared<const ScanSnapshot>(std::move(snapshot));
    slot = shared;
    return shared;
}

std::vector<SnapshotStore::SnapshotPtr> SnapshotStore::read(OpenFile& file, const std::vector<size_t>& positions) {
    // Forget snapshots no caller holds any more.
    std::erase_if(held_, [](const auto& item) { return item.second.expired(); });
    std::vector<SnapshotPtr> out;
    out.reserve(positions.size());
    for (size_t p : positions) out.push_back(snapshotAt(file, p));
    return out;
}

std::vector<SnapshotStore::SnapshotPtr> SnapshotStore::snapshots(std::string_view rootPath, std::stop_token stop) {
    std::lock_guard guard(lock_);
    CrossProcessLock fileLock(fileURL_.path(), false, false, options_.lockWaitMilliseconds, stop);
    OpenFile file(fileURL_.path(), options_);
    currentIndex(file);
    return read(file, matching(rootPath));
}

std::vector<SnapshotStore::SnapshotPtr> SnapshotStore::newestSnapshots(std::string_view rootPath, size_t count,
                                                                        std::stop_token stop) {
    std::lock_guard guard(lock_);
    CrossProcessLock fileLock(fileURL_.path(), false, false, options_.lockWaitMilliseconds, stop);
    OpenFile file(fileURL_.path(), options_);
    currentIndex(file);
    return read(file, newestPositions(rootPath, count));
}

std::optional<Date> SnapshotStore::latestCaptureDate(std::string_view rootPath) {
    std::lock_guard guard(lock_);
    CrossProcessLock fileLock(fileURL_.path(), false, false, options_.lockWaitMilliseconds, {});
    OpenFile file(fileURL_.path(), options_);
    currentIndex(file);
    auto newest = newestPositions(rootPath, 1);
    if (newest.empty()) return std::nullopt;
    return index_->snapshots[newest.front()].capturedAt;
}

SnapshotStore::Envelope SnapshotStore::load(std::stop_token stop) {
    std::lock_guard guard(lock_);
    CrossProcessLock fileLock(fileURL_.path(), false, false, options_.lockWaitMilliseconds, stop);
    OpenFile file(fileURL_.path(), options_);
    const Index& index = currentIndex(file);
    std::vector<size_t> all(index.snapshots.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    return Envelope{1, read(file, all)};
}

void SnapshotStore::save(const ScanSnapshot& snapshot, std::stop_token stop) {
    if (!snapshot.isComplete) throw SnapshotStoreException(SnapshotStoreError::incompleteSnapshot);
    std::lock_guard guard(lock_);
    writeLocked(snapshot, stop);
}

void SnapshotStore::writeLocked(const ScanSnapshot& snapshot, const std::stop_token& stop) {
    CrossProcessLock fileLock(fileURL_.path(), true, true, options_.lockWaitMilliseconds, stop);
    OpenFile file(fileURL_.path(), options_);
    const Index old = currentIndex(file);

    // The list as it will stand: the stored snapshots less any with this id,
    // then the new one (npos); of its realm only the newest eight stay.
    constexpr size_t incoming = std::numeric_limits<size_t>::max();
    std::vector<size_t> list;
    for (size_t i = 0; i < old.snapshots.size(); ++i)
        if (old.snapshots[i].id != snapshot.id) list.push_back(i);
    list.push_back(incoming);
    auto rootOf = [&](size_t p) -> const std::string& {
        return p == incoming ? snapshot.rootPath : old.snapshots[p].rootPath;
    };
    auto dateOf = [&](size_t p) { return p == incoming ? snapshot.capturedAt : old.snapshots[p].capturedAt; };
    std::vector<size_t> sameRoot;
    for (size_t p : list)
        if (rootOf(p) == snapshot.rootPath) sameRoot.push_back(p);
    std::stable_sort(sameRoot.begin(), sameRoot.end(), [&](size_t a, size_t b) { return dateOf(a) < dateOf(b); });
    if (sameRoot.size() > retainedSnapshotsPerRoot) {
        std::unordered_set<size_t> dropped(sameRoot.begin(), sameRoot.end() - retainedSnapshotsPerRoot);
        std::erase_if(list, [&](size_t p) { return dropped.count(p) != 0; });
    }

    const std::string& path = fileURL_.path();
    AtomicFileWriter::Options writerOptions;
    writerOptions.mode = 0600;
    writerOptions.renameFunction = options_.renameFunction;
    AtomicFileWriter out(file.contentsPath(), writerOptions);
    Index next;
    uint64_t written = 0;
    auto put = [&](std::string_view bytes) {
        out.write(bytes);
        written += bytes.size();
    };
    put(R"({"schemaVersion":1,"snapshots":[)");
    std::map<uint64_t, uint64_t> moved;  // where kept snapshots begin now
    bool first = true;
    for (size_t p : list) {
        if (!first) put(",");
        first = false;
        if (p != incoming) {
            // Copied through as the file holds it: the index has vouched for these bytes.
            IndexedSnapshot place = old.snapshots[p];
            out.copyFrom(file.fd(), place.begin, place.end - place.begin);
            uint64_t shift = written - place.begin;
            moved[place.begin] = written;
            written += place.end - place.begin;
            place.begin += shift;
            place.end += shift;
            place.entriesBegin += shift;
            place.entriesEnd += shift;
            next.snapshots.push_back(std::move(place));
            continue;
        }
        IndexedSnapshot place;
        place.rootPath = snapshot.rootPath;
        place.id = snapshot.id;
        // What the file will say: whole seconds.
        place.capturedAt = *Date::fromIso8601(snapshot.capturedAt.iso8601());
        place.entryCount = snapshot.entries.size();
        place.begin = written;
        constexpr size_t flushAt = 1 << 20;
        json::Writer w;
        w.buffer().reserve(flushAt + 4096);
        auto drain = [&] {
            if (w.buffer().size() >= flushAt) {
                put(w.buffer());
                w.buffer().clear();
            }
        };
        w.beginObject();
        w.key(SnapshotJson::Key::id);
        w.string(snapshot.id.uuidString());
        w.key(SnapshotJson::Key::rootPath);
        w.string(snapshot.rootPath);
        w.key(SnapshotJson::Key::capturedAt);
        w.string(snapshot.capturedAt.iso8601());
        w.key(SnapshotJson::Key::entries);
        w.beginArray();
        place.entriesBegin = written + w.buffer().size();
        for (const auto& entry : snapshot.entries) {
            SnapshotJson::writeEntry(w, entry);
            drain();
        }
        place.entriesEnd = written + w.buffer().size();
        w.endArray();
        w.key(SnapshotJson::Key::issues);
        w.beginArray();
        for (const auto& issue : snapshot.issues) {
            SnapshotJson::writeIssue(w, issue);
            drain();
        }
        w.endArray();
        w.key(SnapshotJson::Key::isComplete);
        w.boolean(snapshot.isComplete);
        w.endObject();
        put(w.buffer());
        place.end = written;
        next.snapshots.push_back(std::move(place));
    }
    put("]}");
    // The kept snapshots were copied, not read: they are what the index
    // vouched for only while the file they came from is unchanged.
    if (!file.missing()) {
        struct stat now {};
        if (::fstat(file.fd(), &now) != 0) throw FsError::posix(errno, path);
        if (identityOf(now) != file.identity()) {
            index_.reset();
            held_.clear();
            throw FsError::posix(EAGAIN, path);
        }
    }
    out.commit();

    // The new file's identity, then its index: in memory, and beside it for
    // the next process. Should the file at the path already not be the one
    // just written, no index vouches for it.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) != written) {
        index_.reset();
        held_.clear();
        return;
    }
    next.identity = identityOf(st);
    std::map<uint64_t, std::weak_ptr<const ScanSnapshot>> held;
    for (auto& [begin, snapshotHeld] : held_)
        if (auto it = moved.find(begin); it != moved.end()) held[it->second] = std::move(snapshotHeld);
    held_ = std::move(held);
    keepIndex(next);
    index_ = std::move(next);
}

}  // namespace tessik
