#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <stop_token>
#include <thread>

#include "foundation/atomic_file.h"
#include "foundation/errors.h"
#include "foundation/json.h"
#include "foundation/unique_fd.h"
#include "snapshots/snapshot_store.h"
#include "support/odd_files.h"
#include "support/temp_dir.h"

using namespace tessik;

namespace {

ScanSnapshot snap(const std::string& root, double captured, std::vector<SnapshotEntry> entries = {}) {
    ScanSnapshot s;
    s.id = Uuid::random();
    s.rootPath = root;
    s.capturedAt = Date(captured);
    s.entries = std::move(entries);
    s.isComplete = true;
    return s;
}

std::vector<Uuid> ids(const std::vector<SnapshotStore::SnapshotPtr>& list) {
    std::vector<Uuid> out;
    for (auto& s : list) out.push_back(s->id);
    return out;
}


class SnapshotStoreTest : public ::testing::Test {
protected:
    std::string path() const { return dir / "Varneth/snapshots.json"; }
    SnapshotStore makeStore() const { return SnapshotStore(FileUrl::fromPath(path())); }
    std::string contents() const { return readWholeFile(path()); }

    test::TempDir dir;
};

SnapshotStoreError corruptErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const SnapshotStoreException& e) {
        return e.error();
    }
    ADD_FAILURE() << "no SnapshotStoreException";
    return SnapshotStoreError::incompleteSnapshot;
}

}  // namespace

TEST_F(SnapshotStoreTest, MissingFileIsEmptyAndFirstWriteCreatesFolderAndFile) {
    SnapshotStore store(FileUrl::fromPath(path()));
    EXPECT_TRUE(store.snapshots("/r").empty());
    ScanSnapshot s = snap("/r", 0, {{"a\\/b\"c", 4096, Date(1.0), FileKind::image, false}});
    s.issues = {{"locked", ScanIssue::Reason::permissionDenied}};
    store.save(s);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "Varneth").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(contents(), "{\"schemaVersion\":1,\"snapshots\":[{\"id\":\"" + s.id.uuidString() +
                              "\",\"rootPath\":\"\\/r\",\"capturedAt\":\"2001-01-01T00:00:00Z\",\"entries\":["
                              "{\"relativePath\":\"a\\\\\\/b\\\"c\",\"allocatedSize\":4096,"
                              "\"modifiedAt\":\"2001-01-01T00:00:01Z\",\"kind\":\"image\",\"isDirectory\":false}],"
                              "\"issues\":[{\"relativePath\":\"locked\",\"reason\":\"permissionDenied\"}],"
                              "\"isComplete\":true}]}");
    // A fresh store (no cache) reads back the same snapshot.
    auto back = makeStore().snapshots("/r");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(*back[0], s);
}

TEST_F(SnapshotStoreTest, RetainsNewestEightPerRootAndLeavesOtherRootsInPlace) {
    SnapshotStore store(FileUrl::fromPath(path()));
    std::vector<Uuid> rIds, otherIds;
    for (int i = 0; i < 9; ++i) {
        ScanSnapshot s = snap("/r", 100.0 * i);
        rIds.push_back(s.id);
        store.save(s);
        if (i % 3 == 0) {
            ScanSnapshot o = snap("/other", 5.0 * i);
            otherIds.push_back(o.id);
            store.save(o);
        }
    }
    EXPECT_EQ(ids(store.snapshots("/r")), std::vector<Uuid>(rIds.begin() + 1, rIds.end()));
    EXPECT_EQ(ids(makeStore().snapshots("/other")), otherIds);
    // An older snapshot than all eight kept is appended and pruned at once.
    ScanSnapshot old = snap("/r", -1);
    store.save(old);
    EXPECT_EQ(ids(makeStore().snapshots("/r")), std::vector<Uuid>(rIds.begin() + 1, rIds.end()));
    // Root paths are compared as text.
    EXPECT_TRUE(store.snapshots("/r/").empty());
}

TEST_F(SnapshotStoreTest, EqualCaptureDatesKeepFileOrderAndTheEarlierOneGoes) {
    SnapshotStore store(FileUrl::fromPath(path()));
    std::vector<Uuid> all;
    for (int i = 0; i < 9; ++i) {
        ScanSnapshot s = snap("/r", 42);
        all.push_back(s.id);
        store.save(s);
        if (i == 0) {
            EXPECT_EQ(ids(store.snapshots("/r")), std::vector<Uuid>{s.id});
        }
    }
    EXPECT_EQ(ids(makeStore().snapshots("/r")), std::vector<Uuid>(all.begin() + 1, all.end()));
}

TEST_F(SnapshotStoreTest, SameIdReplacesAndMovesToTheEnd) {
    SnapshotStore store(FileUrl::fromPath(path()));
    ScanSnapshot a = snap("/r", 10), b = snap("/r", 10);
    store.save(a);
    store.save(b);
    a.entries = {{"x", 1, std::nullopt, FileKind::other, false}};
    store.save(a);
    auto list = makeStore().snapshots("/r");
    ASSERT_EQ(ids(list), (std::vector<Uuid>{b.id, a.id}));
    EXPECT_EQ(*list[1], a);
}

TEST_F(SnapshotStoreTest, FractionsOfASecondAreTruncated) {
    SnapshotStore store(FileUrl::fromPath(path()));
    ScanSnapshot s = snap("/r", 12.75, {{"f", 0, Date(3.9), FileKind::pdf, false}});
    store.save(s);
    auto back = makeStore().snapshots("/r");
    EXPECT_EQ(back[0]->capturedAt, Date(12));
    EXPECT_EQ(back[0]->entries[0].modifiedAt, Date(3));
}

TEST_F(SnapshotStoreTest, CorruptFilesAreRefusedAndNeverModified) {
    const std::string valid = "{\"schemaVersion\":1,\"snapshots\":[]}";
    const std::string entryPrefix =
        "{\"schemaVersion\":1,\"snapshots\":[{\"id\":\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\",\"rootPath\":\"/r\","
        "\"capturedAt\":\"2024-01-01T00:00:00Z\",\"issues\":[],\"isComplete\":true,\"entries\":[";
    const std::string cases[] = {
        "{\"schemaVersion\":2,\"snapshots\":[]}",
        "{\"schemaVersion\":1}",
        "{\"snapshots\":[]}",
        "{\"schemaVersion\":\"1\",\"snapshots\":[]}",
        "{\"schemaVersion\":1.0,\"snapshots\":[]}",
        "[]",
        "",
        "{\"schemaVersion\":1,\"snapshots\":[]} trailing",
        "{\"schemaVersion\":1,\"snapshots\":[{}]}",
        "{\"schemaVersion\":1,\"snapshots\":[1]}",
        entryPrefix + "{\"relativePath\":\"a\",\"allocatedSize\":1,\"kind\":\"Image\",\"isDirectory\":false}]}]}",
        entryPrefix + "{\"relativePath\":\"a\",\"allocatedSize\":-1,\"kind\":\"image\",\"isDirectory\":false}]}]}",
        entryPrefix + "{\"relativePath\":\"../x\",\"allocatedSize\":1,\"kind\":\"image\",\"isDirectory\":false}]}]}",
        entryPrefix + "{\"relativePath\":\"/x\",\"allocatedSize\":1,\"kind\":\"image\",\"isDirectory\":false}]}]}",
        entryPrefix + "{\"relativePath\":\"\",\"allocatedSize\":1,\"kind\":\"image\",\"isDirectory\":false}]}]}",
        entryPrefix + "{\"relativePath\":\"a\",\"allocatedSize\":1,\"kind\":\"image\"}]}]}",
        entryPrefix + "{\"relativePath\":\"a\",\"allocatedSize\":1,\"modifiedAt\":\"yesterday\",\"kind\":\"image\","
                      "\"isDirectory\":false}]}]}",
        entryPrefix + "{\"relativePath\":\"a\xff\",\"allocatedSize\":1,\"kind\":\"image\",\"isDirectory\":false}]}]}",
        entryPrefix + "{\"relativePath\":\"a\",\"allocatedSize\":9223372036854775808,\"kind\":\"image\","
                      "\"isDirectory\":false}]}]}",
        "{\"schemaVersion\":1,\"snapshots\":[{\"id\":\"nope\",\"rootPath\":\"/r\",\"capturedAt\":"
        "\"2024-01-01T00:00:00Z\",\"entries\":[],\"issues\":[],\"isComplete\":true}]}",
        "{\"schemaVersion\":1,\"snapshots\":[{\"id\":\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\",\"rootPath\":\"/r\","
        "\"capturedAt\":\"2024-01-01T00:00:00Z\",\"entries\":[],\"issues\":[{\"relativePath\":\"a\",\"reason\":"
        "\"denied\"}],\"isComplete\":true}]}",
        "{\"schemaVersion\":1,\"snapshots\":[],\"x\":" + std::string(100000, '[') + "}",
    };
    for (const std::string& text : cases) {
        createDirectories(dir / "Varneth");
        writeFileAtomically(path(), text);
        SnapshotStore store(FileUrl::fromPath(path()));
        EXPECT_EQ(corruptErrorOf([&] { store.snapshots("/r"); }), SnapshotStoreError::corruptStore) << text.substr(0, 200);
        EXPECT_EQ(corruptErrorOf([&] { store.save(snap("/r", 1)); }), SnapshotStoreError::corruptStore);
        EXPECT_EQ(contents(), text);
        // Incompleteness is refused before the file is even read.
        ScanSnapshot incomplete = snap("/r", 1);
        incomplete.isComplete = false;
        EXPECT_EQ(corruptErrorOf([&] { store.save(incomplete); }), SnapshotStoreError::incompleteSnapshot);
    }
    // Unknown keys are ignored, null dates are absent, key order does not matter.
    writeFileAtomically(path(), "{\"extra\":{\"a\":[1,{\"b\":null}]},\"snapshots\":[{\"isComplete\":true,\"entries\":["
                                "{\"isDirectory\":true,\"kind\":\"folder\",\"modifiedAt\":null,\"allocatedSize\":7,"
                                "\"relativePath\":\"d\",\"more\":[]}],\"issues\":[],\"capturedAt\":"
                                "\"2024-01-01T00:00:00Z\",\"rootPath\":\"/r\",\"id\":"
                                "\"e621e1f8-c36c-495a-93fc-0c247a3e6e5f\"}],\"schemaVersion\":1}");
    auto list = makeStore().snapshots("/r");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->entries, (std::vector<SnapshotEntry>{{"d", 7, std::nullopt, FileKind::folder, true}}));
    EXPECT_EQ(list[0]->id.uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    (void)valid;
}

TEST_F(SnapshotStoreTest, HostileNumbersAreReadOrRefusedWithoutACrash) {
    const std::string longFraction = "0." + std::string(350, '0') + "1";
    const std::string entries =
        "{\"schemaVersion\":1,\"snapshots\":[{\"id\":\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\",\"rootPath\":\"/r\","
        "\"capturedAt\":\"2024-01-01T00:00:00Z\",\"issues\":[],\"isComplete\":true,\"entries\":[{\"relativePath\":"
        "\"a\",\"kind\":\"image\",\"isDirectory\":false,\"allocatedSize\":";
    struct Case {
        std::string text;
        bool readable;
    };
    const Case cases[] = {
        // In keys the reader skips: any number a double can hold is fine.
        {"{\"x\":" + longFraction + ",\"schemaVersion\":1,\"snapshots\":[]}", true},
        {"{\"x\":[0e305,-0E-305,18446744073709551616],\"schemaVersion\":1,\"snapshots\":[]}", true},
        {"{\"x\":1" + std::string(400, '0') + ",\"schemaVersion\":1,\"snapshots\":[]}", false},
        {"{\"x\":1e309,\"schemaVersion\":1,\"snapshots\":[]}", false},
        // Where a whole number is required.
        {entries + "7}]}]}", true},
        {entries + longFraction + "}]}]}", false},
        {entries + "0e305}]}]}", false},
        {entries + "7.0}]}]}", false},
        {"{\"schemaVersion\":1e0,\"snapshots\":[]}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 120));
        createDirectories(dir / "Varneth");
        writeFileAtomically(path(), c.text);
        SnapshotStore store(FileUrl::fromPath(path()));
        if (c.readable) {
            EXPECT_NO_THROW(store.snapshots("/r"));
        } else {
            EXPECT_EQ(corruptErrorOf([&] { store.snapshots("/r"); }), SnapshotStoreError::corruptStore);
        }
    }
}

TEST_F(SnapshotStoreTest, FailedRenameLeavesTheOldFile) {
    SnapshotStore first(FileUrl::fromPath(path()));
    ScanSnapshot a = snap("/r", 1);
    first.save(a);
    std::string before = contents();
    SnapshotStore::Options options;
    options.renameFunction = [](int, const char*, const char*) {
        errno = ENOSPC;
        return -1;
    };
    SnapshotStore failing(FileUrl::fromPath(path()), options);
    EXPECT_THROW(failing.save(snap("/r", 2)), FsError);
    EXPECT_EQ(contents(), before);
    EXPECT_EQ(ids(failing.snapshots("/r")), std::vector<Uuid>{a.id});
}

TEST_F(SnapshotStoreTest, AnswersFollowChangesMadeBehindTheStoresBack) {
    SnapshotStore store(FileUrl::fromPath(path()));
    store.save(snap("/r", 1));
    ASSERT_EQ(store.snapshots("/r").size(), 1u);  // now held in memory
    SnapshotStore other(FileUrl::fromPath(path()));
    other.save(snap("/r", 2));
    EXPECT_EQ(store.snapshots("/r").size(), 2u);
    writeFileAtomically(path(), "{\"schemaVersion\":1,\"snapshots\":[]}");
    EXPECT_TRUE(store.snapshots("/r").empty());
}

TEST_F(SnapshotStoreTest, QueriesWorkWhereNoLockFileCanBeMade) {
    SnapshotStore store(FileUrl::fromPath(path()));
    store.save(snap("/r", 1));
    ASSERT_EQ(::unlink((dir / "Varneth/.snapshots.json.lock").c_str()), 0);
    ASSERT_EQ(::mkdir((dir / "Varneth/.snapshots.json.lock").c_str(), 0700), 0);  // cannot be opened as a file
    EXPECT_EQ(makeStore().snapshots("/r").size(), 1u);
    EXPECT_THROW(makeStore().save(snap("/r", 2)), FsError);  // never written without the lock
    EXPECT_EQ(makeStore().snapshots("/r").size(), 1u);
}

TEST_F(SnapshotStoreTest, TwoProcessesWritingAtOnceLoseNothing) {
    createDirectories(dir / "Varneth");
    constexpr int perProcess = 6;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            SnapshotStore store(FileUrl::fromPath(path()));
            std::vector<SnapshotEntry> entries;
            for (int i = 0; i < 2000; ++i) entries.push_back({"f" + std::to_string(i), i, Date(i), FileKind::other, false});
            try {
                for (int i = 0; i < perProcess; ++i) store.save(snap(c == 0 ? "/a" : "/b", i, entries));
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    SnapshotStore store(FileUrl::fromPath(path()));
    EXPECT_EQ(store.snapshots("/a").size(), static_cast<size_t>(perProcess));
    EXPECT_EQ(store.snapshots("/b").size(), static_cast<size_t>(perProcess));
}

TEST_F(SnapshotStoreTest, HundredThousandEntriesRoundTripEqual) {
    std::vector<SnapshotEntry> entries;
    entries.reserve(100000);
    for (int i = 0; i < 100000; ++i)
        entries.push_back({"dir" + std::to_string(i / 100) + "/file ü/" + std::to_string(i), int64_t(i) * 4096,
                           i % 7 ? std::optional<Date>(Date(i * 60.0)) : std::nullopt,
                           FileKind::allCases()[static_cast<size_t>(i) % FileKind::count], i % 13 == 0});
    ScanSnapshot s = snap("/home/u", 1000, std::move(entries));
    s.issues = {{"a", ScanIssue::Reason::unreadable}, {"b/c", ScanIssue::Reason::differentFilesystem}};
    makeStore().save(s);
    auto back = makeStore().snapshots("/home/u");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(*back[0], s);
}

// The store that wrote the file answers what the file says: whole seconds,
// so two capture dates a fraction apart become equal and file order decides.
TEST_F(SnapshotStoreTest, WritingStoreAnswersWhatAFreshReadGives) {
    SnapshotStore writer = makeStore();
    ScanSnapshot first = snap("/r", 100.7, {{"a", 1, Date(50.9), FileKind::other, false}});
    ScanSnapshot second = snap("/r", 100.2, {{"a", 2, Date(50.1), FileKind::other, false}});
    writer.save(first);
    writer.save(second);
    for (int i = 0; i < 9; ++i) writer.save(snap("/other", 200.5 - i * 0.1));

    auto written = writer.snapshots("/r");
    auto fresh = makeStore().snapshots("/r");
    ASSERT_EQ(written.size(), 2u);
    ASSERT_EQ(fresh.size(), 2u);
    EXPECT_EQ(ids(written), ids(fresh));
    EXPECT_EQ(written.back()->id, second.id) << "equal whole seconds: the later in the file is the newest";
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(*written[i], *fresh[i]);
    EXPECT_EQ(written.back()->capturedAt, Date(100));
    EXPECT_EQ(written.back()->entries[0].modifiedAt, Date(50));
    EXPECT_EQ(ids(writer.snapshots("/other")), ids(makeStore().snapshots("/other")));
}

// Entries are read on several threads, cut between records; paths holding
// the bytes of such a cut must not fool it, and the result is that of one thread.
TEST_F(SnapshotStoreTest, EntriesReadOnSeveralThreadsEqualOneThread) {
    std::vector<SnapshotEntry> entries;
    for (int i = 0; i < 60000; ++i) {
        std::string name = i % 3 == 0 ? "x},{" : i % 3 == 1 ? "y},{\"relativePath\":\"z" : "plain";
        entries.push_back({"d" + std::to_string(i / 50) + "/" + name + std::to_string(i), i, Date(i), FileKind::other, i % 9 == 0});
    }
    ScanSnapshot s = snap("/r", 10, std::move(entries));
    makeStore().save(s);
    for (unsigned threads : {1u, 3u, 8u}) {
        SnapshotStore::Options options;
        options.parseThreads = threads;
        SnapshotStore store(FileUrl::fromPath(path()), options);
        auto back = store.snapshots("/r");
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(*back[0], s) << threads;
    }
}

// The first read leaves an index beside the file; the newest of a realm, its
// last capture date, and a query of a few come from it; a damaged index is
// rebuilt, never trusted.
TEST_F(SnapshotStoreTest, AnIndexBesideTheFileAnswersAndADamagedOneIsRebuilt) {
    {
        SnapshotStore writer = makeStore();
        for (int i = 0; i < 4; ++i) writer.save(snap("/a", 100 + i, {{"f", i, std::nullopt, FileKind::other, false}}));
        writer.save(snap("/b", 50));
    }
    SnapshotStore cold = makeStore();
    EXPECT_EQ(cold.latestCaptureDate("/a"), Date(103));
    EXPECT_EQ(cold.latestCaptureDate("/b"), Date(50));
    EXPECT_EQ(cold.latestCaptureDate("/c"), std::nullopt);
    auto all = cold.snapshots("/a");
    auto two = cold.newestSnapshots("/a", 2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0]->id, all[2]->id);
    EXPECT_EQ(two[1]->id, all[3]->id);
    EXPECT_EQ(cold.newestSnapshots("/a", 9).size(), 4u);

    for (std::string damage : {std::string(""), std::string("garbage"), readWholeFile(cold.indexPath()).substr(0, 40)}) {
        writeFileAtomically(cold.indexPath(), damage);
        SnapshotStore fresh = makeStore();
        EXPECT_EQ(fresh.latestCaptureDate("/a"), Date(103));
        EXPECT_EQ(ids(fresh.snapshots("/a")), ids(all));
    }
}

// Parsed snapshots stay only while a caller holds them.
TEST_F(SnapshotStoreTest, KeepsParsedSnapshotsOnlyWhileHeld) {
    SnapshotStore store = makeStore();
    store.save(snap("/a", 1, {{"f", 1, std::nullopt, FileKind::other, false}}));
    auto held = store.snapshots("/a");
    EXPECT_EQ(store.snapshots("/a")[0].get(), held[0].get()) << "held: the same one";
    std::weak_ptr<const ScanSnapshot> watch = held[0];
    held.clear();
    EXPECT_TRUE(watch.expired()) << "nothing kept once the caller let go";
}

// A file that is there but cannot be opened is reported as it is, not as damaged.
TEST_F(SnapshotStoreTest, AFileThatCannotBeOpenedIsNotCalledCorrupt) {
    createDirectories(dir / "Varneth");
    ASSERT_EQ(::symlink(path().c_str(), path().c_str()), 0);  // a loop: ELOOP on open
    SnapshotStore store = makeStore();
    try {
        store.snapshots("/r");
        ADD_FAILURE() << "no error";
    } catch (const FsError& e) {
        EXPECT_TRUE(e.isPosix(ELOOP));
    }
    EXPECT_THROW(store.save(snap("/r", 1)), FsError);
}

namespace {

// The names in the store's folder with their bytes: what a failed save must leave exactly as it was.
std::map<std::string, std::string> folderContents(const std::string& folder) {
    std::map<std::string, std::string> out;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            struct stat st {};
            std::string path = folder + "/" + name;
            if (::lstat(path.c_str(), &st) != 0) continue;
            out[name] = S_ISREG(st.st_mode) ? readWholeFile(path) : std::string("(not a file)");
        }
        ::closedir(d);
    }
    return out;
}

// Runs `body` in a child process that is killed after ten seconds, so a call
// that waits forever fails the test instead of hanging the run. The child's
// exit code is what `body` returns; -1 when it did not end by itself.
int inChildWithDeadline(const std::function<int()>& body) {
    pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        ::alarm(10);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

// A snapshot holding a record the reader would refuse is never written: the
// file, its index and the folder stay byte for byte, and every reader goes on.
TEST_F(SnapshotStoreTest, ASaveHoldingARecordTheReaderRefusesWritesNothing) {
    SnapshotStore store = makeStore();
    ScanSnapshot good = snap("/r", 1, {{"a/b", 4096, Date(1), FileKind::other, false}});
    store.save(good);
    ASSERT_EQ(store.snapshots("/r").size(), 1u);  // the index is kept beside the file
    const auto before = folderContents(dir / "Varneth");
    ASSERT_TRUE(before.count(".snapshots.json.index"));

    struct Case {
        const char* what;
        std::vector<SnapshotEntry> entries;
        std::vector<ScanIssue> issues;
    };
    auto entry = [](std::string_view path, int64_t size = 1) {
        return std::vector<SnapshotEntry>{{"fine", 1, std::nullopt, FileKind::other, false},
                                          {path, size, std::nullopt, FileKind::other, false}};
    };
    const Case cases[] = {
        {"a path out of the realm", entry("../x"), {}},
        {"an empty path", entry(""), {}},
        {"an absolute path", entry("/etc/passwd"), {}},
        {"an empty component", entry("a//b"), {}},
        {"a trailing slash", entry("a/"), {}},
        {"a dot component", entry("a/./b"), {}},
        {"a negative size", entry("a", -1), {}},
        {"an issue path ..", {}, {{"ok", ScanIssue::Reason::unreadable}, {"..", ScanIssue::Reason::unreadable}}},
        {"an issue path empty", {}, {{"", ScanIssue::Reason::permissionDenied}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScanSnapshot bad = snap("/r", 2, c.entries);
        bad.issues = c.issues;
        EXPECT_THROW(store.save(bad), json::EncodeError);
        EXPECT_THROW(makeStore().save(bad), json::EncodeError);
        EXPECT_EQ(folderContents(dir / "Varneth"), before);
        EXPECT_EQ(ids(store.snapshots("/r")), std::vector<Uuid>{good.id});
        EXPECT_EQ(ids(makeStore().snapshots("/r")), std::vector<Uuid>{good.id});
    }
    // Where no file was yet, none is made.
    SnapshotStore elsewhere(FileUrl::fromPath(dir / "Other/snapshots.json"));
    EXPECT_THROW(elsewhere.save(snap("/r", 2, entry("a/"))), json::EncodeError);
    EXPECT_FALSE(folderContents(dir / "Other").count("snapshots.json"));
}

// Bytes damaged in place with the size and modification time put back (what
// any restore that keeps times does) are seen: the index holds only while the
// change time does too, in this process and in the next, and the damaged
// record is never copied on.
TEST_F(SnapshotStoreTest, DamageThatPutsTheModificationTimeBackIsStillSeen) {
    SnapshotStore store = makeStore();
    store.save(snap("/r", 1, {{"abcd", 4096, Date(1), FileKind::other, false}}));
    ASSERT_EQ(store.latestCaptureDate("/r"), Date(1));  // index in memory and beside the file
    ASSERT_EQ(makeStore().latestCaptureDate("/r"), Date(1));
    struct stat st {};
    ASSERT_EQ(::stat(path().c_str(), &st), 0);
    ::usleep(30'000);  // file times advance in ticks of a few milliseconds

    std::string text = contents();
    auto at = text.find("\"abcd\"");
    ASSERT_NE(at, std::string::npos);
    int fd = ::open(path().c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "\"../x\"", 6, static_cast<off_t>(at)), 6);
    ::close(fd);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path().c_str(), times, 0), 0);
    const std::string damaged = contents();
    ASSERT_EQ(damaged.size(), text.size());

    EXPECT_EQ(corruptErrorOf([&] { store.latestCaptureDate("/r"); }), SnapshotStoreError::corruptStore);
    EXPECT_EQ(corruptErrorOf([&] { store.save(snap("/r", 2)); }), SnapshotStoreError::corruptStore);
    EXPECT_EQ(corruptErrorOf([&] { makeStore().latestCaptureDate("/r"); }), SnapshotStoreError::corruptStore);
    EXPECT_EQ(corruptErrorOf([&] { makeStore().save(snap("/r", 3)); }), SnapshotStoreError::corruptStore);
    EXPECT_EQ(contents(), damaged);
}

// A file that is there but cannot be read is not damaged: every query and
// save reports the file-system error and nothing is written. A named pipe or
// a device in its place is refused at once, never waited on.
TEST_F(SnapshotStoreTest, AStoreFileThatCannotBeReadReportsItsErrorEverywhere) {
    struct Case {
        const char* what;
        int error;
        std::function<void(const std::string&)> place;  // puts something at the path
        int injected = 0;                                // an error the open gives
    };
    const Case cases[] = {
        {"permission refused", EACCES, {}, EACCES},
        {"input/output error", EIO, {}, EIO},
        {"a folder", EISDIR, [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); }},
        {"a named pipe", EINVAL, [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a link to a named pipe", EINVAL,
         [](const std::string& p) {
             ASSERT_EQ(::mkfifo((p + ".fifo").c_str(), 0600), 0);
             ASSERT_EQ(::symlink((p + ".fifo").c_str(), p.c_str()), 0);
         }},
        {"a character device", EINVAL, [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir local;
        const std::string folder = local / "Varneth";
        const std::string file = folder + "/snapshots.json";
        createDirectories(folder);
        if (c.place) {
            c.place(file);
        } else {
            SnapshotStore(FileUrl::fromPath(file)).save(snap("/r", 1));
        }
        const auto before = folderContents(folder);
        SnapshotStore::Options options;
        if (c.injected)
            options.openFunction = [&c](const char*, int) {
                errno = c.injected;
                return -1;
            };
        // In a child with a deadline: an open that waits fails the case instead of hanging the run.
        const int failed = inChildWithDeadline([&] {
            int failures = 0;
            auto expectError = [&](const std::function<void()>& f) {
                try {
                    f();
                    ++failures;
                } catch (const FsError& e) {
                    if (!e.isPosix(c.error) || e.path() != file) ++failures;
                } catch (...) {
                    ++failures;
                }
            };
            SnapshotStore store(FileUrl::fromPath(file), options);
            expectError([&] { store.snapshots("/r"); });
            expectError([&] { store.newestSnapshots("/r", 2); });
            expectError([&] { store.latestCaptureDate("/r"); });
            expectError([&] { store.save(snap("/r", 2)); });
            expectError([&] { store.load(); });
            return failures;
        });
        ASSERT_NE(failed, -1) << "the store waited on the file";
        EXPECT_EQ(failed, 0) << "calls without that error";
        auto after = folderContents(folder);
        after.erase(".snapshots.json.lock");
        auto expected = before;
        expected.erase(".snapshots.json.lock");
        EXPECT_EQ(after, expected);
    }
}

// The index beside the file is only a saving: whatever other than an index of
// ours stands in its place is neither waited on nor replaced, and the store
// answers and saves without it.
TEST_F(SnapshotStoreTest, SomethingElseWhereTheIndexGoesIsLeftAlone) {
    const std::string index = dir / "Varneth/.snapshots.json.index";
    const std::string elsewhere = dir / "elsewhere.bin";
    const std::function<void()> places[] = {
        [&] { ASSERT_EQ(::mkfifo(index.c_str(), 0600), 0); },
        [&] { ASSERT_EQ(::mkdir(index.c_str(), 0700), 0); },
        [&] {
            writeFileAtomically(elsewhere, "not ours");
            ASSERT_EQ(::symlink(elsewhere.c_str(), index.c_str()), 0);
        },
    };
    for (const auto& place : places) {
        std::filesystem::remove_all(dir / "Varneth");
        createDirectories(dir / "Varneth");
        makeStore().save(snap("/r", 1));
        std::filesystem::remove_all(index);
        place();
        struct stat before {};
        ASSERT_EQ(::lstat(index.c_str(), &before), 0);
        const int failed = inChildWithDeadline([&] {
            try {
                SnapshotStore store = makeStore();
                if (store.snapshots("/r").size() != 1) return 1;
                store.save(snap("/r", 2));
                if (makeStore().snapshots("/r").size() != 2 || makeStore().latestCaptureDate("/r") != Date(2)) return 2;
            } catch (...) {
                return 3;
            }
            return 0;
        });
        EXPECT_EQ(failed, 0);
        struct stat after {};
        ASSERT_EQ(::lstat(index.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ((after.st_mode & S_IFMT), (before.st_mode & S_IFMT));
        if (S_ISLNK(before.st_mode)) {
            EXPECT_EQ(readWholeFile(elsewhere), "not ours");
        }
        std::filesystem::remove_all(index);
    }
}

// The application reads the store from several workers at once (history and
// map loads, the automation tick) while a patrol saves, and a second process
// may save beside it: each answer is one whole state of the file, and every
// save lands.
TEST_F(SnapshotStoreTest, ReadsAndSavesOnSeveralThreadsAndTwoStoresSeeOneFile) {
    // A wait for the other store's hold on the file is polled, and two
    // readers back to back can keep a writer waiting a while on a loaded
    // machine: this is about what is read and kept, not about giving up.
    SnapshotStore::Options patient;
    patient.lockWaitMilliseconds = 120'000;
    SnapshotStore shared(FileUrl::fromPath(path()), patient);
    SnapshotStore other(FileUrl::fromPath(path()), patient);  // as another process would
    constexpr int savesPerRealm = 12;
    std::vector<SnapshotEntry> entries;
    for (int i = 0; i < 200; ++i) entries.push_back({"f" + std::to_string(i), 4096, Date(1.0), FileKind::other, false});
    std::atomic<bool> saving{true};
    std::atomic<int> badAnswers{0};
    auto saver = [&](SnapshotStore& store, const std::string& root) {
        for (int i = 0; i < savesPerRealm; ++i) store.save(snap(root, 1000.0 + i, entries));
    };
    auto reader = [&](const std::string& root) {
        while (saving) {
            auto all = shared.snapshots(root);
            auto newest = shared.newestSnapshots(root, 2);
            auto date = shared.latestCaptureDate(root);
            bool ordered = all.size() <= SnapshotStore::retainedSnapshotsPerRoot && newest.size() <= 2;
            for (size_t i = 1; i < all.size(); ++i) ordered = ordered && all[i - 1]->capturedAt < all[i]->capturedAt;
            for (const auto& snapshot : all) ordered = ordered && snapshot->entries.size() == 200;
            if (!ordered || (date && *date < Date(1000.0))) ++badAnswers;
        }
    };
    std::thread readA(reader, "/a"), readB(reader, "/b");
    std::thread saveA(saver, std::ref(shared), "/a"), saveB(saver, std::ref(other), "/b");
    saveA.join();
    saveB.join();
    saving = false;
    readA.join();
    readB.join();
    EXPECT_EQ(badAnswers, 0);
    for (const char* root : {"/a", "/b"}) {
        auto kept = makeStore().snapshots(root);
        ASSERT_EQ(kept.size(), SnapshotStore::retainedSnapshotsPerRoot) << root;
        EXPECT_EQ(kept.back()->capturedAt, Date(1000.0 + savesPerRealm - 1)) << root;
    }
}

// Dotfile and backup tools keep the file elsewhere and link to it: a save
// replaces the target in its own folder, so the link stays and the copy it
// leads to follows every patrol. A link that leads to no regular file in a
// folder of the user's cannot be read, and nothing is saved over it.
TEST_F(SnapshotStoreTest, ALinkedStoreStaysALinkAndOnlyAGoodTargetIsWritten) {
    const std::string elsewhere = dir.makeDir("backup");
    const std::string target = elsewhere + "/snapshots.json";
    makeStore().save(snap("/r", 1));
    ASSERT_EQ(::rename(path().c_str(), target.c_str()), 0);
    ASSERT_EQ(::symlink(target.c_str(), path().c_str()), 0);
    SnapshotStore store = makeStore();
    ASSERT_EQ(store.snapshots("/r").size(), 1u);
    store.save(snap("/r", 2));
    EXPECT_EQ(test::describeItem(path()), "link:" + target);
    EXPECT_EQ(folderContents(elsewhere).size(), 1u) << "nothing left beside the target";
    EXPECT_EQ(makeStore().snapshots("/r").size(), 2u);
    EXPECT_EQ(SnapshotStore(FileUrl::fromPath(target)).snapshots("/r").size(), 2u);

    struct Case {
        const char* what;
        int error;
        std::function<void(const std::string& target)> place;  // what the link leads to
    };
    const Case cases[] = {
        {"nothing", ENOLINK, [](const std::string&) {}},
        {"a named pipe", EINVAL, [](const std::string& t) { ASSERT_EQ(::mkfifo(t.c_str(), 0600), 0); }},
        {"a folder", EISDIR, [](const std::string& t) { ASSERT_EQ(::mkdir(t.c_str(), 0700), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir local;
        const std::string file = local / "Varneth/snapshots.json";
        const std::string away = local.makeDir("away") + "/snapshots.json";
        createDirectories(local / "Varneth");
        c.place(away);
        ASSERT_EQ(::symlink(away.c_str(), file.c_str()), 0);
        const auto before = folderContents(local / "away");
        SnapshotStore linked(FileUrl::fromPath(file));
        for (const std::function<void()>& call : std::vector<std::function<void()>>{
                 [&] { linked.snapshots("/r"); }, [&] { linked.save(snap("/r", 3)); }}) {
            try {
                call();
                ADD_FAILURE() << "no error";
            } catch (const FsError& e) {
                EXPECT_TRUE(e.isPosix(c.error)) << e.what();
                EXPECT_EQ(e.path(), file);
            }
        }
        EXPECT_EQ(test::describeItem(file), "link:" + away);
        EXPECT_EQ(folderContents(local / "away"), before);
    }
}

// Another process holding the store's lock keeps a call waiting only so long,
// and not at all once it is told to stop; nothing is written either way.
TEST_F(SnapshotStoreTest, WaitingForAnotherHolderOfTheLockEndsOnStopAndAfterABound) {
    makeStore().save(snap("/r", 1));
    const auto before = folderContents(dir / "Varneth");
    const std::string lockPath = dir / "Varneth/.snapshots.json.lock";
    UniqueFd holder(::open(lockPath.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(holder);
    ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);

    SnapshotStore::Options options;
    options.lockWaitMilliseconds = 50;
    SnapshotStore bounded(FileUrl::fromPath(path()), options);
    for (const std::function<void()>& call : std::vector<std::function<void()>>{
             [&] { bounded.snapshots("/r"); }, [&] { bounded.newestSnapshots("/r", 1); },
             [&] { bounded.latestCaptureDate("/r"); }, [&] { bounded.load(); }, [&] { bounded.save(snap("/r", 2)); }}) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const FsError& e) {
            EXPECT_TRUE(e.isPosix(EWOULDBLOCK)) << e.what();
            EXPECT_EQ(e.path(), lockPath);
        }
    }

    // With no bound to speak of, a stop ends the wait: set before, or while waiting.
    options.lockWaitMilliseconds = 3'600'000;
    SnapshotStore patient(FileUrl::fromPath(path()), options);
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(patient.save(snap("/r", 2), stopped.get_token()), Cancelled);
    EXPECT_THROW(patient.load(stopped.get_token()), Cancelled);
    std::stop_source later;
    std::thread stopper([&later] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        later.request_stop();
    });
    EXPECT_THROW(patient.newestSnapshots("/r", 1, later.get_token()), Cancelled);
    stopper.join();
    EXPECT_EQ(folderContents(dir / "Varneth"), before);

    holder.reset();
    patient.save(snap("/r", 2));
    EXPECT_EQ(patient.snapshots("/r").size(), 2u);
}
