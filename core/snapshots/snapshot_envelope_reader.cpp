/*
 * Reads the snapshot store's JSON file with a rapidjson event reader in three ways. index streams
 * the whole file from a descriptor through FdReadStream and checks every snapshot. For each one it
 * notes the byte range, the range of its entries array and its entry count, and keeps no entries.
 * snapshotWithoutEntries and entries parse pieces of text already in memory through PiecesStream;
 * entries splits large arrays across threads and falls back to a single read. One EnvelopeHandler
 * checks the text in all three modes, tracking nesting on a stack and each object's required keys
 * in bitmasks.
 */
#include "snapshots/snapshot_envelope_reader.h"

#include <unistd.h>

#include <rapidjson/reader.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <functional>
#include <initializer_list>

#include "foundation/errors.h"
#include "foundation/json.h"
#include "foundation/json_dom.h"
#include "foundation/parallel_work.h"
#include "snapshots/snapshot_json.h"

namespace tessik::SnapshotEnvelopeReader {

namespace {

// Reads the file through a fixed buffer: the whole text is never in memory at
// once. A NUL after the last byte read tells the reader where the text ends.
class FdReadStream {
public:
    // Ch and the methods below make up the input stream interface that the rapidjson reader calls.
    typedef char Ch;
    // A 1 MiB buffer, with its last byte always kept free for the terminating NUL.
    explicit FdReadStream(int fd) : fd_(fd), buffer_(1 << 20) {
        current_ = end_ = buffer_.data();
        fill();
    }

    // At the end of the data current_ sits on the NUL, which the reader takes as the end of input.
    Ch Peek() const { return *current_; }
    // Take never moves past end_, so calls at end of file keep returning NUL.
    Ch Take() {
        Ch c = *current_;
        if (current_ != end_) {
            ++current_;
            // Refills as soon as the last byte is taken, so Peek always sees the next byte of the
            // file or the final NUL.
            if (current_ == end_ && !eof_) fill();
        }
        return c;
    }
    // The absolute offset in the file: bytes of earlier fills plus the position in this buffer.
    size_t Tell() const { return consumed_ + static_cast<size_t>(current_ - buffer_.data()); }

    // Part of the stream concept; never called for reading.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch*) { return 0; }

    // The read's errno once a read failed, else 0.
    int error() const { return error_; }

private:
    // Loops until the buffer is full, the file ends or a read fails, so short reads do not leave
    // the buffer partly filled.
    void fill() {
        // Adds the previous buffer's bytes to consumed_ before they are overwritten.
        consumed_ += static_cast<size_t>(end_ - buffer_.data());
        size_t got = 0;
        while (got < buffer_.size() - 1) {
            ssize_t n = ::read(fd_, buffer_.data() + got, buffer_.size() - 1 - got);
            if (n < 0) {
                // An interrupted read is retried.
                if (errno == EINTR) continue;
                // The failure is recorded and ends this fill; the bytes read so far are kept, and
                // index reports the errno after parsing.
                error_ = errno;
                break;
            }
            if (n == 0) break;
            got += static_cast<size_t>(n);
        }
        current_ = buffer_.data();
        end_ = buffer_.data() + got;
        *end_ = '\0';
        // Only a fill that reads nothing marks the end of the file; a partly filled buffer may be
        // followed by more data.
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
    // The keys each object must hold, one bit each in its mask of keys seen;
    // the object ends well only once every one was seen.
    struct EnvelopeKeys {
        // count is the number of required keys, which all() turns into the full mask.
        enum : unsigned { schemaVersion, snapshots, count };
    };
    struct SnapshotKeys {
        enum : unsigned { id, rootPath, capturedAt, entries, issues, isComplete, count };
    };
    struct EntryKeys {
        enum : unsigned { relativePath, allocatedSize, kind, isDirectory, count };
    };
    struct IssueKeys {
        enum : unsigned { relativePath, reason, count };
    };
    // For entries, all(4) is 0b1111, and an entry ends well only when its mask equals that;
    // optional keys such as modifiedAt and issues set no required bit.
    static constexpr uint32_t bit(unsigned key) { return 1u << key; }
    static constexpr uint32_t all(unsigned count) { return (1u << count) - 1; }

public:
    enum class Mode { index, snapshot, entries };
    using Tell = std::function<uint64_t()>;
    // Index mode drops entries and issues once checked, so memory does not grow with the file.
    EnvelopeHandler(Mode mode, Tell tell) : mode_(mode), tell_(std::move(tell)), keepEntries_(mode != Mode::index) {}

    // null is accepted only under an unknown key or for an entry's modifiedAt, which it clears;
    // anywhere else it fails the parse.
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
        // isComplete is the only boolean a snapshot takes, and isDirectory the only one an entry
        // takes.
        if (ctx() == Ctx::snapshot && field_ == Field::isComplete) {
            snapshot_.isComplete = b;
            return seen(snapshotSeen_, SnapshotKeys::isComplete);
        }
        if (ctx() == Ctx::entry && field_ == Field::isDirectory) {
            entry_.isDirectory = b;
            return seen(recordSeen_, EntryKeys::isDirectory);
        }
        return false;
    }
    bool Int(int i) { return integer(i); }
    bool Uint(unsigned u) { return integer(u); }
    bool Int64(int64_t i) { return integer(i); }
    // Values above INT64_MAX fail rather than wrap to negative.
    bool Uint64(uint64_t u) { return u > static_cast<uint64_t>(INT64_MAX) ? fail() : integer(static_cast<int64_t>(u)); }
    // A non-integer number is accepted only under an unknown key; no known field takes one.
    bool Double(double) {
        if (skipping()) return true;
        return field_ == Field::unknown ? done() : false;
    }
    // Numbers come as text (json::parseFlags) and are converted by the shared helper.
    bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
        // Number text the helper cannot convert fails the parse.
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
        // The SnapshotJson decoders throw json::DecodeError on bad input, which the catch below
        // turns into a parse failure.
        try {
            switch (ctx()) {
                case Ctx::snapshot:
                    if (field_ == Field::id) {
                        snapshot_.id = SnapshotJson::idFromJson(text);
                        return seen(snapshotSeen_, SnapshotKeys::id);
                    }
                    if (field_ == Field::rootPath) {
                        snapshot_.rootPath.assign(text);
                        return seen(snapshotSeen_, SnapshotKeys::rootPath);
                    }
                    if (field_ == Field::capturedAt) {
                        snapshot_.capturedAt = SnapshotJson::dateFromJson(text, "capturedAt");
                        return seen(snapshotSeen_, SnapshotKeys::capturedAt);
                    }
                    return false;
                case Ctx::entry:
                    if (field_ == Field::relativePath) {
                        // The path is checked before it is stored, so a damaged path fails the
                        // parse.
                        SnapshotJson::checkRelativePath(text);
                        // The path is held in a string until EndObject, where the entry is added
                        // with its path copied into the list's storage.
                        entryPath_.assign(text);
                        return seen(recordSeen_, EntryKeys::relativePath);
                    }
                    if (field_ == Field::modifiedAt) {
                        entry_.modifiedAt = SnapshotJson::dateFromJson(text, "modifiedAt");
                        // modifiedAt is optional, so it sets no bit in the mask.
                        return done();
                    }
                    if (field_ == Field::kind) {
                        entry_.kind = SnapshotJson::kindFromJson(text);
                        return seen(recordSeen_, EntryKeys::kind);
                    }
                    return false;
                case Ctx::issue:
                    if (field_ == Field::relativePath) {
                        SnapshotJson::checkRelativePath(text);
                        issue_.relativePath.assign(text);
                        return seen(recordSeen_, IssueKeys::relativePath);
                    }
                    if (field_ == Field::reason) {
                        issue_.reason = SnapshotJson::reasonFromJson(text);
                        return seen(recordSeen_, IssueKeys::reason);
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
        // An object under an unknown key, or inside skipped content, is skipped whole; the depth
        // count lets nested brackets match.
        if (skipping() || field_ == Field::unknown) return skip();
        switch (ctx()) {
            case Ctx::top:
                // A second top-level value after the first has finished is rejected.
                if (finished_) return false;
                if (mode_ == Mode::snapshot) return startSnapshot();
                if (mode_ != Mode::index) return false;
                envelopeSeen_ = 0;
                stack_.push_back(Ctx::envelope);
                return true;
            case Ctx::snapshots:
                // Resets the place record and notes the offset of the snapshot's opening brace,
                // which the reader has not taken yet.
                place_ = SnapshotStore::IndexedSnapshot{};
                place_.begin = tell_();
                return startSnapshot();
            case Ctx::entries:
                // Each entry starts with no modifiedAt and an empty key mask.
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
        // An unrecognised key leaves field_ at unknown; its value is then accepted and ignored if
        // a scalar, or skipped if a container.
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
            // A key is expected only inside one of the four object contexts above.
            default:
                return false;
        }
        return true;
    }

    bool EndObject(rapidjson::SizeType) {
        // Closing a skipped container only lowers the skip depth.
        if (skipping()) return unskip();
        switch (ctx()) {
            case Ctx::envelope:
                if (envelopeSeen_ != all(EnvelopeKeys::count)) return false;
                stack_.pop_back();
                finished_ = true;
                break;
            case Ctx::snapshot:
                if (snapshotSeen_ != all(SnapshotKeys::count)) return false;
                stack_.pop_back();
                if (mode_ == Mode::index) {
                    place_.rootPath = std::move(snapshot_.rootPath);
                    place_.id = snapshot_.id;
                    place_.capturedAt = snapshot_.capturedAt;
                    // end is one past the closing brace, since tell_ gives the brace's own offset
                    // here.
                    place_.end = tell_() + 1;
                    place_.entryCount = entryCount_;
                    index_.push_back(std::move(place_));
                    // Resets the snapshot so that no field carries over to the next one.
                    snapshot_ = ScanSnapshot{};
                } else {
                    // In snapshot mode a single snapshot is the whole text.
                    finished_ = true;
                }
                break;
            case Ctx::entry:
                if (recordSeen_ != all(EntryKeys::count)) return false;
                stack_.pop_back();
                ++entryCount_;
                // The entry is stored only in snapshot and entries modes; index mode only counts
                // it.
                if (keepEntries_)
                    snapshot_.entries.emplace_back(entryPath_, entry_.allocatedSize, entry_.modifiedAt, entry_.kind,
                                                   entry_.isDirectory);
                // Resets the fields so the next entry starts from defaults.
                entry_ = SnapshotEntry{};
                break;
            case Ctx::issue:
                if (recordSeen_ != all(IssueKeys::count)) return false;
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
            return seen(envelopeSeen_, EnvelopeKeys::snapshots);
        }
        if (ctx() == Ctx::snapshot && field_ == Field::entries) {
            // A repeated entries key fails, so the noted range and the count describe a single
            // array.
            if (snapshotSeen_ & bit(SnapshotKeys::entries)) return false;
            stack_.push_back(Ctx::entries);
            snapshotSeen_ |= bit(SnapshotKeys::entries);
            // entriesBegin is just past the opening bracket, so the noted range covers the entries
            // without their brackets.
            if (mode_ == Mode::index) place_.entriesBegin = tell_() + 1;
            return true;
        }
        if (ctx() == Ctx::snapshot && field_ == Field::issues) {
            stack_.push_back(Ctx::issues);
            snapshotSeen_ |= bit(SnapshotKeys::issues);
            return true;
        }
        return false;
    }

    bool EndArray(rapidjson::SizeType) {
        if (skipping()) return unskip();
        // entriesEnd is the closing bracket's own offset, so entriesBegin up to entriesEnd is the
        // text that entries later reads.
        if (ctx() == Ctx::entries && mode_ == Mode::index) place_.entriesEnd = tell_();
        stack_.pop_back();
        // In entries mode the closing of the outer array ends the text.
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

    // An empty stack means the reader is at the top level.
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
        // Once the outermost skipped container closes, the pending unknown field is cleared.
        if (--skipDepth_ == 0) field_ = Field::none;
        return true;
    }
    bool done() {
        field_ = Field::none;
        return true;
    }
    bool fail() { return false; }
    // A repeated key sets the same bit again and passes; its later value replaces the earlier one.
    bool seen(uint32_t& mask, unsigned key) {
        mask |= bit(key);
        return done();
    }

    bool integer(int64_t value) {
        if (skipping()) return true;
        if (field_ == Field::unknown) return done();
        if (ctx() == Ctx::envelope && field_ == Field::schemaVersion) {
            envelope_.schemaVersion = value;
            return seen(envelopeSeen_, EnvelopeKeys::schemaVersion);
        }
        if (ctx() == Ctx::entry && field_ == Field::allocatedSize) {
            // Negative sizes fail the parse.
            if (value < 0) return false;
            entry_.allocatedSize = value;
            return seen(recordSeen_, EntryKeys::allocatedSize);
        }
        // An integer for any other known field fails.
        return false;
    }

    Mode mode_;
    Tell tell_;
    // The nesting of contexts; the top level is an empty stack.
    std::vector<Ctx> stack_;
    // The key whose value comes next: none once a value is taken, unknown for keys to ignore.
    Field field_ = Field::none;
    // How many skipped containers are open; above zero, every event is accepted and dropped.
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
    // The entries of the current snapshot, counted even when they are not kept.
    uint64_t entryCount_ = 0;
    std::vector<SnapshotStore::IndexedSnapshot> index_;
};

// Text made of a few pieces of memory read as one, so a part of the file can
// be parsed with a part of it left out or with brackets put around it.
class PiecesStream {
public:
    typedef char Ch;
    // Empty pieces are dropped, so the stream never rests at the end of an empty piece.
    explicit PiecesStream(std::initializer_list<std::string_view> pieces) {
        for (auto p : pieces)
            if (!p.empty()) pieces_.push_back(p);
        next();
    }
    // NUL past the last piece marks the end of input.
    Ch Peek() const { return current_ != end_ ? *current_ : '\0'; }
    Ch Take() {
        if (current_ == end_) return '\0';
        Ch c = *current_++;
        // Moves on to the next piece as soon as this one is used up.
        if (current_ == end_) next();
        return c;
    }
    // Counts characters across the pieces as if they were one text.
    size_t Tell() const { return told_ + static_cast<size_t>(current_ - begin_); }
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch*) { return 0; }

private:
    void next() {
        // Adds the finished piece's length to told_ before moving on.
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

template <typename Stream>
bool parse(Stream& stream, EnvelopeHandler& handler) {
    rapidjson::Reader reader;
    rapidjson::ParseResult ok = reader.Parse<json::parseFlags>(stream, handler);
    // finished() also requires that the expected top-level value was completed.
    return ok && handler.finished();
}

// The entries between the brackets of an entries array. Large arrays are cut
// where one entry ends and the next begins (a "}" "," "{" and a quote opening
// a key, which in valid JSON occurs nowhere else) and read on several threads;
// should a piece not read as whole entries, the array is read in one go, so
// the result is always that of reading it whole.
std::optional<SnapshotEntries> readEntries(std::string_view text, unsigned threads) {
    constexpr size_t perThreadAtLeast = size_t(2) << 20;
    auto parseOne = [](std::string_view piece) -> std::optional<SnapshotEntries> {
        // Brackets go around each piece so it reads as an entries array of its own.
        PiecesStream stream{"[", piece, "]"};
        // Entries mode notes no offsets, so tell returns zero.
        EnvelopeHandler handler(EnvelopeHandler::Mode::entries, [] { return uint64_t(0); });
        if (!parse(stream, handler)) return std::nullopt;
        return handler.takeEntries();
    };
    // Each piece gets at least 2 MiB of text: 9 MiB on 8 threads makes min(8, 4) = 4 pieces, and
    // anything under 4 MiB stays one piece.
    size_t pieces = std::min<size_t>(threads, std::max<size_t>(1, text.size() / perThreadAtLeast));
    std::vector<std::string_view> cuts;
    size_t from = 0;
    for (size_t i = 1; i < pieces && from < text.size(); ++i) {
        // The search starts near an even share of the text, never before the previous cut.
        size_t at = std::max(from, text.size() * i / pieces);
        for (;;) {
            at = text.find("},{\"", at);
            if (at == std::string_view::npos) break;
            // A match counts only if a letter follows the quote, as in an entry's first key;
            // otherwise the search resumes one byte later.
            if (at + 4 < text.size() && std::isalpha(static_cast<unsigned char>(text[at + 4]))) break;
            ++at;
        }
        // With no further boundary, the rest of the text stays in the last piece.
        if (at == std::string_view::npos) break;
        // A piece ends with the closing brace and the next starts at the opening brace, so the
        // comma between them is dropped.
        cuts.push_back(text.substr(from, at + 1 - from));
        from = at + 2;
    }
    // The last piece runs to the end of the text; with one piece it is the whole text.
    cuts.push_back(text.substr(from));
    if (cuts.size() > 1) {
        std::vector<std::optional<SnapshotEntries>> parts(cuts.size());
        ParallelWork::forChunks(
            cuts.size(), 1,
            [&](size_t begin, size_t end) {
                for (size_t i = begin; i < end; ++i) {
                    try {
                        // A piece that fails to read leaves its slot empty.
                        parts[i] = parseOne(cuts[i]);
                    } catch (...) {
                        parts[i].reset();  // read whole below, where a real failure is thrown
                    }
                }
            },
            static_cast<unsigned>(cuts.size()));
        bool whole = true;
        // Every piece must have read as whole entries before the parts are used.
        for (auto& part : parts) whole = whole && part.has_value();
        if (whole) {
            SnapshotEntries all = std::move(*parts[0]);
            // Parts are joined in text order, so the result matches a single read; append carries
            // each part's path blocks with its records.
            for (size_t i = 1; i < parts.size(); ++i) all.append(std::move(*parts[i]));
            return all;
        }
    }
    // Reached with one piece or after any piece failed; any failure or exception then comes from
    // reading the array whole.
    return parseOne(text);
}

}  // namespace

std::optional<FileIndex> index(int fd, const std::string& path) {
    FdReadStream stream(fd);
    EnvelopeHandler handler(EnvelopeHandler::Mode::index, [&stream] { return uint64_t(stream.Tell()); });
    bool ok = parse(stream, handler);
    // A failed read is reported before the parse result is judged, since it also ends the text
    // early and would otherwise look like malformed JSON.
    if (stream.error() != 0) throw FsError::posix(stream.error(), path);
    if (!ok) return std::nullopt;
    return FileIndex{handler.schemaVersion(), handler.takeIndex()};
}

// Parses head and tail as one text; head up to entriesBegin and tail from entriesEnd would join
// into the snapshot with an empty entries array.
std::optional<ScanSnapshot> snapshotWithoutEntries(std::string_view head, std::string_view tail) {
    PiecesStream stream{head, tail};
    EnvelopeHandler handler(EnvelopeHandler::Mode::snapshot, [] { return uint64_t(0); });
    if (!parse(stream, handler)) return std::nullopt;
    return handler.takeSnapshot();
}

// text holds the array's contents without its brackets, which readEntries adds around each piece.
std::optional<SnapshotEntries> entries(std::string_view text, unsigned threads) { return readEntries(text, threads); }

}  // namespace tessik::SnapshotEnvelopeReader
