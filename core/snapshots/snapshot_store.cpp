#include "snapshots/snapshot_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <rapidjson/reader.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <unordered_set>

#include "foundation/atomic_file.h"
#include "foundation/errors.h"
#include "foundation/json.h"
#include "foundation/json_dom.h"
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

    bool failed() const { return failed_; }

private:
    void fill() {
        consumed_ += static_cast<size_t>(end_ - buffer_.data());
        size_t got = 0;
        while (got < buffer_.size() - 1) {
            ssize_t n = ::read(fd_, buffer_.data() + got, buffer_.size() - 1 - got);
            if (n < 0) {
                if (errno == EINTR) continue;
                failed_ = true;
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
    bool failed_ = false;
};

// Builds the envelope from reader events, as strictly as the records demand:
// a required key missing or of the wrong type, an unknown kind or reason, a
// damaged path or a negative size fails the whole document.
class EnvelopeHandler {
public:
    explicit EnvelopeHandler(const std::string* rootFilter) : rootFilter_(rootFilter) {}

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
                        keepEntries_ = !rootFilter_ || *rootFilter_ == snapshot_.rootPath;
                        if (!keepEntries_) {
                            snapshot_.entries.clear();
                            snapshot_.issues.clear();
                        }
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
                envelopeSeen_ = 0;
                stack_.push_back(Ctx::envelope);
                return true;
            case Ctx::snapshots:
                snapshot_ = ScanSnapshot{};
                snapshotSeen_ = 0;
                keepEntries_ = true;
                stack_.push_back(Ctx::snapshot);
                return true;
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
                snapshot_.entries.shrink_to_fit();
                if (!rootFilter_ || *rootFilter_ == snapshot_.rootPath)
                    envelope_.snapshots.push_back(std::make_shared<const ScanSnapshot>(std::move(snapshot_)));
                snapshot_ = ScanSnapshot{};
                break;
            case Ctx::entry:
                if (recordSeen_ != 0b1111) return false;
                stack_.pop_back();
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
        if (ctx() == Ctx::envelope && field_ == Field::snapshots) {
            stack_.push_back(Ctx::snapshots);
            return seen(envelopeSeen_, 1);
        }
        if (ctx() == Ctx::snapshot && field_ == Field::entries) {
            stack_.push_back(Ctx::entries);
            snapshotSeen_ |= 1u << 3;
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
        stack_.pop_back();
        return done();
    }

    bool finished() const { return finished_; }
    SnapshotStore::Envelope take() { return std::move(envelope_); }

private:
    enum class Ctx : uint8_t { top, envelope, snapshots, snapshot, entries, entry, issues, issue };
    enum class Field : uint8_t {
        none, unknown, schemaVersion, snapshots, id, rootPath, capturedAt, entries, issues, isComplete,
        relativePath, allocatedSize, modifiedAt, kind, isDirectory, reason
    };

    Ctx ctx() const { return stack_.empty() ? Ctx::top : stack_.back(); }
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

    const std::string* rootFilter_;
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
};

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t mtimeSec = 0;
    int64_t mtimeNsec = 0;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identityOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, static_cast<int64_t>(st.st_mtim.tv_sec),
            static_cast<int64_t>(st.st_mtim.tv_nsec)};
}

std::string parentFolder(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

struct SnapshotStore::FileState {
    FileIdentity identity;
    std::vector<SnapshotPtr> snapshots;
};

// An advisory lock on a sidecar file, so two processes never interleave a
// read and a write of the store. The store file itself is replaced on every
// write, so it cannot carry the lock.
class SnapshotStore::CrossProcessLock {
public:
    CrossProcessLock(const std::string& storePath, bool exclusive, bool createFolder) {
        std::string folder = parentFolder(storePath);
        if (createFolder) createDirectories(folder, 0700);
        std::string lockPath = folder + "/." + PathText::lastComponent(storePath) + ".lock";
        fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) {
            // A reader goes on without the lock (a folder not there yet, a
            // read-only disk): a query must not fail for want of a lock file.
            // A writer must not write unguarded.
            if (!exclusive) return;
            throw FsError::posix(errno, lockPath);
        }
        while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0) {
            if (errno != EINTR) {
                int err = errno;
                ::close(fd_);
                throw FsError::posix(err, lockPath);
            }
        }
    }
    ~CrossProcessLock() {
        if (fd_ >= 0) ::close(fd_);
    }

private:
    int fd_ = -1;
};

SnapshotStore::SnapshotStore(FileUrl fileURL, Options options)
    : fileURL_(std::move(fileURL)), options_(std::move(options)) {}

SnapshotStore::~SnapshotStore() = default;

namespace {

SnapshotStore::Envelope parseStore(int fd, const std::string* rootFilter) {
    FdReadStream stream(fd);
    EnvelopeHandler handler(rootFilter);
    rapidjson::Reader reader;
    rapidjson::ParseResult ok = reader.Parse<json::parseFlags>(stream, handler);
    if (!ok || stream.failed() || !handler.finished()) corrupt();
    SnapshotStore::Envelope envelope = handler.take();
    if (envelope.schemaVersion != 1) corrupt();
    return envelope;
}

}  // namespace

SnapshotStore::Envelope SnapshotStore::load() {
    int fd = ::open(fileURL_.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            cache_.reset();
            return Envelope{};
        }
        corrupt();
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        corrupt();
    }
    FileIdentity identity = identityOf(st);
    if (cache_ && cache_->identity == identity) {
        ::close(fd);
        return Envelope{1, cache_->snapshots};
    }
    cache_.reset();
    Envelope envelope;
    try {
        envelope = parseStore(fd, nullptr);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    if (static_cast<uint64_t>(st.st_size) <= options_.cacheLimitBytes)
        cache_ = std::make_unique<FileState>(FileState{identity, envelope.snapshots});
    return envelope;
}

SnapshotStore::Envelope SnapshotStore::loadWithFileLock() {
    CrossProcessLock fileLock(fileURL_.path(), false, false);
    return load();
}

std::vector<SnapshotStore::SnapshotPtr> SnapshotStore::snapshots(std::string_view rootPath) {
    std::lock_guard guard(lock);
    std::vector<SnapshotPtr> all;
    {
        CrossProcessLock fileLock(fileURL_.path(), false, false);
        struct stat st {};
        bool large = ::stat(fileURL_.path().c_str(), &st) == 0 &&
                     static_cast<uint64_t>(st.st_size) > options_.cacheLimitBytes;
        if (large) {
            // Too large to keep: parse anew and hold on to this realm only.
            int fd = ::open(fileURL_.path().c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) corrupt();
            std::string filter(rootPath);
            try {
                all = parseStore(fd, &filter).snapshots;
            } catch (...) {
                ::close(fd);
                throw;
            }
            ::close(fd);
        } else {
            all = load().snapshots;
        }
    }
    std::vector<SnapshotPtr> matching;
    for (auto& s : all)
        if (s->rootPath == rootPath) matching.push_back(std::move(s));
    std::stable_sort(matching.begin(), matching.end(),
                     [](const SnapshotPtr& a, const SnapshotPtr& b) { return a->capturedAt < b->capturedAt; });
    return matching;
}

void SnapshotStore::save(const ScanSnapshot& snapshot) {
    if (!snapshot.isComplete) throw SnapshotStoreException(SnapshotStoreError::incompleteSnapshot);
    std::lock_guard guard(lock);
    writeLocked(snapshot);
}

void SnapshotStore::writeLocked(const ScanSnapshot& snapshot) {
    CrossProcessLock fileLock(fileURL_.path(), true, true);
    std::vector<SnapshotPtr> list = load().snapshots;
    std::erase_if(list, [&](const SnapshotPtr& s) { return s->id == snapshot.id; });
    list.push_back(std::make_shared<const ScanSnapshot>(snapshot));

    std::vector<const ScanSnapshot*> sameRoot;
    for (const auto& s : list)
        if (s->rootPath == snapshot.rootPath) sameRoot.push_back(s.get());
    std::stable_sort(sameRoot.begin(), sameRoot.end(),
                     [](const ScanSnapshot* a, const ScanSnapshot* b) { return a->capturedAt < b->capturedAt; });
    if (sameRoot.size() > retainedSnapshotsPerRoot) {
        std::unordered_set<const ScanSnapshot*> kept(sameRoot.end() - retainedSnapshotsPerRoot, sameRoot.end());
        std::erase_if(list, [&](const SnapshotPtr& s) {
            return s->rootPath == snapshot.rootPath && !kept.count(s.get());
        });
    }
    writeEnvelope(list);
}

void SnapshotStore::writeEnvelope(const std::vector<SnapshotPtr>& list) {
    const std::string& path = fileURL_.path();
    AtomicFileWriter::Options writerOptions;
    writerOptions.mode = 0600;
    writerOptions.renameFunction = options_.renameFunction;
    AtomicFileWriter file(path, writerOptions);
    constexpr size_t flushAt = 1 << 20;
    json::Writer w;
    w.buffer().reserve(flushAt + 4096);
    auto drain = [&](json::Writer& writer) {
        if (writer.buffer().size() >= flushAt) {
            file.write(writer.buffer());
            writer.buffer().clear();
        }
    };
    w.beginObject();
    w.key("schemaVersion");
    w.int64(1);
    w.key("snapshots");
    w.beginArray();
    for (const auto& s : list) SnapshotJson::writeSnapshot(w, *s, drain);
    w.endArray();
    w.endObject();
    file.write(w.buffer());
    file.commit();

    // The file holds whole seconds: the next answer comes from the file, not
    // from the dates this write was given.
    cache_.reset();
}

}  // namespace tessik
