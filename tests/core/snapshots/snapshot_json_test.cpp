/*
 * Tests SnapshotJson, which writes snapshots, entries and issues as JSON through a json::Writer
 * and reads them back from a parsed document. The helpers encode with their own writer, and decode
 * by parsing the text and then converting it. sample() builds a snapshot that touches every field
 * with several kinds and reasons. The tests fix the exact output text and key order, round trips,
 * whole-second dates, absent dates and a streaming callback. They also list inputs that must be
 * rejected with json::DecodeError, including unsafe relative paths.
 */
#include "snapshots/snapshot_json.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/json_dom.h"
#include "snapshots/snapshot_json_dom.h"

namespace tessik {
namespace {

// A whole-second UTC instant; its text form appears literally in the expected output below.
const Date march5 = *Date::fromIso8601("2024-03-05T10:20:30Z");

std::string encode(const SnapshotEntry& e) {
    json::Writer w;
    SnapshotJson::writeEntry(w, e);
    return w.take();
}

std::string encode(const ScanSnapshot& s) {
    json::Writer w;
    SnapshotJson::writeSnapshot(w, s);
    return w.take();
}

ScanSnapshot decodeSnapshot(const std::string& text) {
    auto doc = json::parse(text);
    return SnapshotJson::snapshotFromJson(doc);
}

SnapshotEntry decodeEntry(const std::string& text) {
    auto doc = json::parse(text);
    return SnapshotJson::entryFromJson(doc);
}

// The entries are a dated file, an undated folder and a file in that folder dated one minute
// later. The issues use two different reasons.
ScanSnapshot sample() {
    ScanSnapshot s;
    s.id = *Uuid::fromString("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F0");
    s.rootPath = "/home/u/Downloads";
    s.capturedAt = march5;
    s.entries = {{"File 2.png", 4096, march5, FileKind::image, false},
                 {"sub", 8192, std::nullopt, FileKind::folder, true},
                 {"sub/x.zip", 8192, march5.addingTimeInterval(60), FileKind::archive, false}};
    s.issues = {{"locked", ScanIssue::Reason::permissionDenied}, {"mnt", ScanIssue::Reason::differentFilesystem}};
    s.isComplete = true;
    return s;
}

TEST(SnapshotJson, WritesTheExactFormInFieldOrder) {
    // Keys follow field order, and slashes inside strings are written escaped as \/.
    EXPECT_EQ(encode(SnapshotEntry{"a/b.txt", 12, march5, FileKind::document, false}),
              R"({"relativePath":"a\/b.txt","allocatedSize":12,"modifiedAt":"2024-03-05T10:20:30Z","kind":"document","isDirectory":false})");
    // An absent date is left out entirely rather than written as null.
    EXPECT_EQ(encode(SnapshotEntry{"a", 0, std::nullopt, FileKind::folder, true}),
              R"({"relativePath":"a","allocatedSize":0,"kind":"folder","isDirectory":true})");

    ScanSnapshot s = sample();
    // Cut to one entry and one issue to keep the expected text short.
    s.entries.resize(1);
    s.issues.resize(1);
    EXPECT_EQ(encode(s),
              R"({"id":"0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F0","rootPath":"\/home\/u\/Downloads",)"
              R"("capturedAt":"2024-03-05T10:20:30Z","entries":[{"relativePath":"File 2.png","allocatedSize":4096,)"
              R"("modifiedAt":"2024-03-05T10:20:30Z","kind":"image","isDirectory":false}],)"
              R"("issues":[{"relativePath":"locked","reason":"permissionDenied"}],"isComplete":true})");
}

TEST(SnapshotJson, RoundTripsSnapshots) {
    ScanSnapshot full = sample();
    // Decoding the encoded full sample must give back an equal snapshot, every field included.
    EXPECT_EQ(decodeSnapshot(encode(full)), full);

    ScanSnapshot empty = sample();
    empty.entries.clear();
    empty.issues.clear();
    empty.isComplete = false;
    std::string text = encode(empty);
    // Empty arrays are still written, which matters because the reader refuses a snapshot whose
    // issues key is missing.
    EXPECT_NE(text.find(R"("entries":[],"issues":[],"isComplete":false)"), std::string::npos) << text;
    EXPECT_EQ(decodeSnapshot(text), empty);
}

TEST(SnapshotJson, SubSecondDatesDoNotSurvive) {
    ScanSnapshot s = sample();
    // Dates are written to whole seconds, so the added 0.25 s is lost. The decoded capture time is
    // march5, and the snapshot no longer equals the original.
    s.capturedAt = march5.addingTimeInterval(0.25);
    ScanSnapshot back = decodeSnapshot(encode(s));
    EXPECT_EQ(back.capturedAt, march5);
    EXPECT_NE(back, s);
}

TEST(SnapshotJson, AbsentOrNullModificationDateStaysAbsent) {
    for (const char* text : {R"({"relativePath":"a","allocatedSize":1,"kind":"other","isDirectory":false})",
                             R"({"relativePath":"a","allocatedSize":1,"modifiedAt":null,"kind":"other","isDirectory":false,"extra":[1]})"}) {
        SnapshotEntry e = decodeEntry(text);
        EXPECT_FALSE(e.modifiedAt.has_value()) << text;
        EXPECT_EQ(encode(e), R"({"relativePath":"a","allocatedSize":1,"kind":"other","isDirectory":false})");
    }
}

TEST(SnapshotJson, RefusesBadEntries) {
    // The valid remainder of an entry, used by the cases that only alter the path.
    const std::string good = R"("allocatedSize":1,"kind":"image","isDirectory":false)";
    struct Case {
        const char* why;
        std::string text;
    } cases[] = {
        {"kind with a capital", R"({"relativePath":"a",)" + std::string(R"("allocatedSize":1,"kind":"Image","isDirectory":false})")},
        {"missing kind", R"({"relativePath":"a","allocatedSize":1,"isDirectory":false})"},
        {"missing relative path", "{" + good + "}"},
        {"size as text", R"({"relativePath":"a","allocatedSize":"1","kind":"image","isDirectory":false})"},
        {"size with a fraction", R"({"relativePath":"a","allocatedSize":1.5,"kind":"image","isDirectory":false})"},
        {"size beyond 64 bits", R"({"relativePath":"a","allocatedSize":9223372036854775808,"kind":"image","isDirectory":false})"},
        {"negative size", R"({"relativePath":"a","allocatedSize":-1,"kind":"image","isDirectory":false})"},
        {"directory flag as number", R"({"relativePath":"a","allocatedSize":1,"kind":"image","isDirectory":0})"},
        {"date in another form", R"({"relativePath":"a","allocatedSize":1,"modifiedAt":"2024-03-05 10:20:30","kind":"image","isDirectory":false})"},
        {"date as number", R"({"relativePath":"a","allocatedSize":1,"modifiedAt":731326830,"kind":"image","isDirectory":false})"},
        {"empty path", R"({"relativePath":"",)" + good + "}"},
        {"absolute path", R"({"relativePath":"\/etc\/passwd",)" + good + "}"},
        {"parent component", R"({"relativePath":"a\/..\/..\/b",)" + good + "}"},
        {"dot component", R"({"relativePath":".\/a",)" + good + "}"},
        {"empty component", R"({"relativePath":"a\/\/b",)" + good + "}"},
        {"trailing slash", R"({"relativePath":"a\/",)" + good + "}"},
        {"not an object", R"(["a",1])"},
    };
    // Each case breaks one rule, and all must fail as json::DecodeError rather than any other
    // exception.
    for (const auto& c : cases) EXPECT_THROW(decodeEntry(c.text), json::DecodeError) << c.why;
}

TEST(SnapshotJson, RefusesBadIssuesAndSnapshots) {
    auto decodeIssue = [](const std::string& text) {
        auto doc = json::parse(text);
        return SnapshotJson::issueFromJson(doc);
    };
    EXPECT_EQ(decodeIssue(R"({"relativePath":"a b","reason":"disappeared"})"),
              (ScanIssue{"a b", ScanIssue::Reason::disappeared}));
    EXPECT_THROW(decodeIssue(R"({"relativePath":"a","reason":"denied"})"), json::DecodeError);
    // Relative-path rules apply to issue paths as they do to entry paths.
    EXPECT_THROW(decodeIssue(R"({"relativePath":"..","reason":"unreadable"})"), json::DecodeError);
    // A missing reason is refused, just as an unknown reason name is.
    EXPECT_THROW(decodeIssue(R"({"relativePath":"a"})"), json::DecodeError);

    const std::string good = encode(sample());
    // Each case edits the valid encoding of sample() in one place. If the text to replace is not
    // found, the test is failed, so a change of format cannot let a case pass unnoticed.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    struct Case {
        const char* why;
        std::string text;
    } cases[] = {
        {"id that is no UUID", replaced("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F0", "not-a-uuid")},
        {"missing root path", replaced(R"("rootPath":"\/home\/u\/Downloads",)", "")},
        {"capture date missing", replaced(R"("capturedAt":"2024-03-05T10:20:30Z",)", "")},
        {"entries not an array", replaced(R"("entries":[)", R"("entries":{"x":[)")},
        {"issues missing", replaced(R"("issues":[{"relativePath":"locked","reason":"permissionDenied"},)"
                                    R"({"relativePath":"mnt","reason":"differentFilesystem"}],)",
                                    "")},
        {"one bad kind among the entries", replaced(R"("kind":"archive")", R"("kind":"zip")")},
        {"one bad reason among the issues", replaced(R"("reason":"differentFilesystem")", R"("reason":"elsewhere")")},
        {"completeness as text", replaced(R"("isComplete":true)", R"("isComplete":"true")")},
    };
    for (const auto& c : cases) EXPECT_THROW(decodeSnapshot(c.text), json::DecodeError) << c.why;
}

TEST(SnapshotJson, WriterCallbackSeesEveryRecordAndOutputStaysTheSame) {
    ScanSnapshot s = sample();
    json::Writer w;
    std::string drained;
    int calls = 0;
    // The callback is handed the writer part-way through. It moves what is buffered into drained
    // and clears the buffer, as a caller streaming to disk would.
    SnapshotJson::writeSnapshot(w, s, [&](json::Writer& writer) {
        ++calls;
        drained += writer.buffer();
        writer.buffer().clear();
    });
    drained += w.take();
    // Five calls match the sample's three entries plus two issues, one per record. The drained
    // pieces plus the final take() must equal the one-shot encoding.
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(drained, encode(s));
}

TEST(SnapshotJson, RefusesToWriteInvalidUtf8) {
    json::Writer w;
    // A path that is not valid UTF-8 is refused when written, not only when read.
    EXPECT_THROW(SnapshotJson::writeEntry(w, {"caf\xe9", 1, std::nullopt, FileKind::other, false}), json::EncodeError);
}

TEST(SnapshotJson, RelativePathCheck) {
    // Dots are refused only as whole components, so ..., a/..b and .hidden pass. Multibyte names
    // that are valid UTF-8 pass as well.
    for (const char* ok : {"a", "a/b", "a b/.hidden", "...", "a/..b", "caf\xc3\xa9"}) EXPECT_TRUE(SnapshotJson::isValidRelativePath(ok)) << ok;
    // Refused: empty, absolute, a trailing or doubled slash, and any . or .. component.
    for (const char* bad : {"", "/", "/a", "a/", "a//b", ".", "..", "a/.", "./a", "a/../b"})
        EXPECT_FALSE(SnapshotJson::isValidRelativePath(bad)) << bad;
}

}  // namespace
}  // namespace tessik
