/*
 * Tests GrantStore, which keeps the list of granted folders as a JSON array in grants.json in the
 * application-support folder, and FolderBookmark, whose text records tell a folder by its volume,
 * inode and creation time. GrantStoreTest points HOME and XDG_DATA_HOME into a temporary folder.
 * Tests reload what was saved by opening a fresh store on the same file. GrantStore::Platform lets
 * a test replace reads, writes, bookmarks and the start and stop of access, so failures and swaps
 * happen at exact points. GrantStoreRules puts a fake bookmark scheme in, to test the covering
 * rule and the pairing of access apart from the file system.
 */
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <rapidjson/document.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <utility>

#include "foundation/atomic_file.h"
#include "foundation/base64.h"
#include "foundation/errors.h"
#include "foundation/state_file.h"
#include "foundation/unique_fd.h"
#include "platform/folder_bookmark.h"
#include "platform/realm_root.h"
#include "platform/user_dirs.h"
#include "realms/grant_store.h"
#include "support/device_number_volumes.h"
#include "support/folder_swap.h"
#include "support/odd_files.h"
#include "support/temp_dir.h"
#include "support/scoped_env.h"
#include "support/unprivileged_child.h"

namespace tessik::test {
namespace {

// Reads the whole file as bytes; a missing file gives an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Lists the entries of folder whose names start with "grants.json.corrupt-", the copies a store
// sets aside from a file it could not decode. A folder that cannot be opened gives none.
std::vector<std::string> corruptCopies(const std::string& folder) {
    std::vector<std::string> found;
    if (auto* dir = ::opendir(folder.c_str())) {
        while (auto* e = ::readdir(dir))
            if (std::string(e->d_name).rfind("grants.json.corrupt-", 0) == 0) found.push_back(folder + "/" + e->d_name);
        ::closedir(dir);
    }
    return found;
}


// The store in the application-support folder of a home inside a temporary folder.
class GrantStoreTest : public ::testing::Test {
protected:
    // Members start in declaration order, so both variables are set before UserDirs computes
    // support, and file then lies inside it.
    GrantStoreTest()
        : home(temp.makeDir("home")),
          homeEnv("HOME", home),
          dataEnv("XDG_DATA_HOME", home + "/.local/share"),
          support(UserDirs::applicationSupportFolder()),
          file(support + "/grants.json") {}

    // Each call opens a fresh store on the same file, which is how tests reload it; log lines are
    // collected in log.
    GrantStore store() { return GrantStore(FileUrl::fromPath(file), [this](const std::string& l) { log.push_back(l); }); }

    // A store over the real file whose writes fail (no space left) while `failWrites` is set.
    GrantStore storeFailingWritesWhen(const bool& failWrites) {
        // Only writeFile is replaced. failWrites is captured by reference and read at every write,
        // so a test can flip it after the store is made; it must outlive the store.
        GrantStore::Platform platform = GrantStore::Platform::standard();
        platform.writeFile = [&failWrites](const std::string& path, std::string_view data) {
            if (failWrites) throw FsError::posix(ENOSPC, path);
            StateFile::write(path, data);
        };
        return GrantStore(FileUrl::fromPath(file), [this](const std::string& l) { log.push_back(l); }, platform);
    }

    // The order here fixes the initialiser order above: temp before home, and the environment
    // before support.
    TempDir temp;
    std::string home;
    ScopedEnv homeEnv, dataEnv;
    std::string support, file;
    std::vector<std::string> log;
};

TEST_F(GrantStoreTest, SavesTheFileInItsExactFormAndReadsItBack) {
    std::string realm = temp.makeDir("home/realm");
    std::string music = temp.makeDir("home/Music & \"Sounds\"");
    auto s = store();
    EXPECT_TRUE(s.grants().empty());
    EXPECT_FALSE(exists(support));  // nothing is created until the first save
    Grant a = s.grant(FileUrl::fromPath(realm));
    // The trailing slash is dropped, so b's path is the folder's own.
    Grant b = s.grant(FileUrl::fromPath(music + "/", true));
    EXPECT_EQ(a.path, realm);
    EXPECT_EQ(b.path, music);

    struct stat st {};
    ASSERT_EQ(::stat(support.c_str(), &st), 0);
    // The support folder is made 0700 and the file 0600.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::string text = slurp(file);
    EXPECT_EQ(text.find('\n'), std::string::npos);  // compact
    EXPECT_NE(text.find("\"path\":\"" + std::string("\\/")), std::string::npos);  // "/" written as "\/"
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    ASSERT_TRUE(doc.IsArray());
    ASSERT_EQ(doc.Size(), 2u);
    const auto& first = doc[0];
    std::vector<std::string> keys;
    for (auto it = first.MemberBegin(); it != first.MemberEnd(); ++it) keys.push_back(it->name.GetString());
    // Keys are written in a fixed order: id, path, bookmark, dateGranted.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "path", "bookmark", "dateGranted"}));
    EXPECT_EQ(first["id"].GetString(), a.id.uuidString());
    // The id is written in capitals, so no lowercase hex digit appears.
    EXPECT_EQ(std::string(first["id"].GetString()).find_first_of("abcdef"), std::string::npos);
    EXPECT_EQ(first["path"].GetString(), realm);
    // The bookmark is saved base64-encoded.
    EXPECT_EQ(Base64::decode(first["bookmark"].GetString()), a.bookmark);
    ASSERT_TRUE(first["dateGranted"].IsNumber());
    // dateGranted is saved as a JSON number, the seconds since the reference date, and read back
    // exactly.
    EXPECT_EQ(first["dateGranted"].GetDouble(), a.dateGranted.timeIntervalSinceReferenceDate());
    EXPECT_NEAR(a.dateGranted.timeIntervalSince(Date::now()), 0, 60);

    auto reloaded = store();
    // A reload gives both grants in the order they were made, and a clean read logs nothing.
    EXPECT_EQ(reloaded.grants(), (std::vector<Grant>{a, b}));
    EXPECT_TRUE(log.empty());
}

TEST_F(GrantStoreTest, ReaderIgnoresUnknownKeysAndAcceptsAnyOrder) {
    createDirectories(support);
    // Keys out of order, an unknown key, a lowercase id and "\/" in the path are all accepted.
    writeFileAtomically(file,
                        R"([{"dateGranted":100.5,"extra":[1,2],"bookmark":"AAE=","path":"\/r","id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f"}])");
    auto s = store();
    ASSERT_EQ(s.grants().size(), 1u);
    // A lowercase id is read and given back in capitals.
    EXPECT_EQ(s.grants()[0].id.uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(s.grants()[0].path, "/r");
    // "AAE=" decodes to the two bytes 0 and 1.
    EXPECT_EQ(s.grants()[0].bookmark, std::string("\x00\x01", 2));
    EXPECT_EQ(s.grants()[0].dateGranted, Date(100.5));
    EXPECT_TRUE(log.empty());
}

TEST_F(GrantStoreTest, NumbersThatOnceCrashedTheReaderAreRead) {
    createDirectories(support);
    // tiny is 350 zeros after the point and then a 1, far below the smallest double, so it is read
    // as 0. "0e305" is zero with a large exponent.
    const std::string tiny = "0." + std::string(350, '0') + "1";
    writeFileAtomically(file, "[{\"extra\":[" + tiny + ",0e305],\"id\":\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\","
                              "\"path\":\"/r\",\"bookmark\":\"AAE=\",\"dateGranted\":" + tiny + "},"
                              "{\"id\":\"E621E1F8-C36C-495A-93FC-0C247A3E6E50\",\"path\":\"/s\",\"bookmark\":"
                              "\"AAE=\",\"dateGranted\":0e305}]");
    auto s = store();
    ASSERT_EQ(s.grants().size(), 2u);
    // Both values read as Date(0), and in an unknown key they do not make the file damaged.
    EXPECT_EQ(s.grants()[0].dateGranted, Date(0));
    EXPECT_EQ(s.grants()[1].dateGranted, Date(0));
    EXPECT_TRUE(log.empty());
}

TEST_F(GrantStoreTest, DamagedFileIsKeptAsideLoggedAndNeverOverwritten) {
    // A 1 followed by 400 zeros overflows a double, so this date is damage.
    const std::string tooLarge = R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","path":"/r","bookmark":"AAE=","dateGranted":1)" +
                                 std::string(400, '0') + "}]";
    // Each entry is damage of another kind: an overflowing date, an overflowing value in an
    // unknown key, a second grant repeating the id and lacking a date, an id that is no UUID, bad
    // base64, a path that is no string, an object instead of an array, cut-off JSON and bytes that
    // are not UTF-8.
    const char* bad[] = {
        tooLarge.c_str(),
        R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","path":"/r","bookmark":"AAE=","dateGranted":1,"x":-1e400}])",
        R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","path":"/r","bookmark":"AAE=","dateGranted":1},
            {"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","path":"/s","bookmark":"AAE="}])",
        R"([{"id":"not a uuid","path":"/r","bookmark":"AAE=","dateGranted":1}])",
        R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","path":"/r","bookmark":"A=E","dateGranted":1}])",
        R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","path":7,"bookmark":"AAE=","dateGranted":1}])",
        R"({"grants":[]})",
        "[{",
        "\xff\xfe",
    };
    for (const char* contents : bad) {
        SCOPED_TRACE(contents);
        // Each case starts from an empty support folder, so exactly one copy can appear.
        removeTree(support);
        log.clear();
        createDirectories(support);
        writeFileAtomically(file, contents);
        auto s = store();
        EXPECT_TRUE(s.grants().empty());
        auto copies = corruptCopies(support);
        ASSERT_EQ(copies.size(), 1u);
        // The copy holds the damaged bytes unchanged, and the single log line names the file and
        // the copy.
        EXPECT_EQ(slurp(copies[0]), contents);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].rfind("Tessik: the grants file " + file + " could not be read (", 0), 0u) << log[0];
        EXPECT_NE(log[0].find(copies[0]), std::string::npos);

        // A save after damage is allowed: it writes a fresh file with the one new grant and leaves
        // the copy as it was.
        s.grant(FileUrl::fromPath(temp.makeDir("home/new")));
        EXPECT_EQ(slurp(copies[0]), contents);
        EXPECT_EQ(store().grants().size(), 1u);
    }
}

TEST_F(GrantStoreTest, AFailedReadLeavesTheFileForTheNextStartAndIsNeverSavedOver) {
    std::string realm = temp.makeDir("home/realm");
    // The bytes of the one saved grant are kept, to check that nothing below rewrites them.
    Grant kept = store().grant(FileUrl::fromPath(realm));
    const std::string contents = slurp(file);
    // Each errno is a failed read, not damage: the store starts empty, logs that the file was left
    // in place, makes no copy and refuses to save.
    for (int code : {EIO, EMFILE, ENOMEM, EINTR, EACCES}) {
        SCOPED_TRACE(code);
        log.clear();
        GrantStore::Platform platform = GrantStore::Platform::standard();
        platform.readFile = [code](const std::string& path) -> std::string { throw FsError::posix(code, path); };
        GrantStore s(FileUrl::fromPath(file), [this](const std::string& l) { log.push_back(l); }, platform);
        EXPECT_TRUE(s.grants().empty());
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].rfind("Tessik: the grants file " + file + " could not be read (", 0), 0u) << log[0];
        EXPECT_NE(log[0].find("left in place"), std::string::npos) << log[0];
        // Saving would lose the grants it could not read.
        try {
            s.grant(FileUrl::fromPath(temp.makeDir("home/other")));
            ADD_FAILURE() << "saved over a file it could not read";
        } catch (const FsError& error) {
            // The save fails with the errno the read failed with.
            EXPECT_TRUE(error.isPosix(code)) << error.description();
        }
        // revoke is refused too, though it would only remove a grant.
        EXPECT_THROW(s.revoke(kept.id), FsError);
        EXPECT_EQ(slurp(file), contents);
        EXPECT_TRUE(corruptCopies(support).empty());
        // A fresh store on the standard platform still finds the grant.
        EXPECT_EQ(store().grants(), std::vector<Grant>{kept});
    }
    // Bytes that were read and do not decode are still damage.
    log.clear();
    GrantStore::Platform platform = GrantStore::Platform::standard();
    // Here readFile succeeds but gives cut-off JSON, so the file counts as damaged and is copied
    // aside.
    platform.readFile = [](const std::string&) { return std::string("[{"); };
    GrantStore damaged(FileUrl::fromPath(file), [this](const std::string& l) { log.push_back(l); }, platform);
    EXPECT_TRUE(damaged.grants().empty());
    ASSERT_EQ(corruptCopies(support).size(), 1u);
    // The copy holds the real file's bytes, not what readFile returned.
    EXPECT_EQ(slurp(corruptCopies(support)[0]), contents);
}

// A pipe, a socket, a device, a folder or a broken link where the file
// belongs: reading never waits on it, the store starts empty and says why,
// and nothing of this run replaces or removes it.
TEST_F(GrantStoreTest, WhatIsNotARegularFileIsReportedAndLeftAlone) {
    std::string realm = temp.makeDir("home/realm");
    for (OddFile kind : oddFileKinds()) {
        SCOPED_TRACE(oddFileName(kind));
        removeTree(support);
        createDirectories(support);
        // Kinds that cannot be made here are skipped.
        if (!makeOddFile(file, kind)) continue;
        // describeItem records what stands at file, so it can be compared once the store has tried
        // to use it.
        const std::string before = describeItem(file);
        log.clear();
        auto s = store();
        EXPECT_TRUE(s.grants().empty());
        // loadProblem holds the reason the file was not read.
        ASSERT_TRUE(s.loadProblem());
        EXPECT_EQ(log.size(), 1u);
        // Both grant and revoke refuse to save over it.
        EXPECT_THROW(s.grant(FileUrl::fromPath(realm)), FsError);
        EXPECT_THROW(s.revoke(Uuid::random()), FsError);
        EXPECT_EQ(describeItem(file), before);
        EXPECT_TRUE(corruptCopies(support).empty());
    }
}

// Dotfile managers keep the real file elsewhere and link to it.
TEST_F(GrantStoreTest, ALinkedFileStaysALinkAndItsTargetIsWritten) {
    std::string realm = temp.makeDir("home/realm");
    const std::string target = temp / "home/dotfiles/grants.json";
    createDirectories(temp / "home/dotfiles");
    createDirectories(support);
    // file becomes a link to a target that does not exist yet.
    ASSERT_EQ(::symlink(target.c_str(), file.c_str()), 0);
    // A link to nothing yet is not "no file": it is not replaced either.
    EXPECT_THROW(store().grant(FileUrl::fromPath(realm)), FsError);
    EXPECT_EQ(describeItem(file), "link:" + target);
    // Once the target exists, the save goes through the link into it, and the link stays a link.
    writeFileAtomically(target, "[]");
    Grant first = store().grant(FileUrl::fromPath(realm));
    EXPECT_EQ(describeItem(file), "link:" + target);
    EXPECT_EQ(store().grants(), std::vector<Grant>{first});
    EXPECT_NE(slurp(target).find(first.id.uuidString()), std::string::npos);
    // A target that does not hold grants is the user's, whatever it holds: it
    // is neither set aside nor saved over, and the store says it did not read it.
    for (const std::string& theirs : {std::string("[{"), std::string(78, 'n')}) {
        writeFileAtomically(target, theirs);
        log.clear();
        auto s = store();
        EXPECT_TRUE(s.grants().empty());
        ASSERT_TRUE(s.loadProblem());
        // Content that holds no grants is reported as EBADMSG against the link's path, not the
        // target's.
        EXPECT_TRUE(s.loadProblem()->isPosix(EBADMSG));
        EXPECT_EQ(s.loadProblem()->path(), file);
        ASSERT_EQ(log.size(), 1u);
        // The log says the files are "left as they are", not "left in place", and names no copy.
        EXPECT_NE(log[0].find("left as they are"), std::string::npos) << log[0];
        EXPECT_THROW(s.grant(FileUrl::fromPath(realm)), FsError);
        EXPECT_THROW(s.revoke(first.id), FsError);
        EXPECT_EQ(describeItem(file), "link:" + target);
        EXPECT_EQ(slurp(target), theirs);
        // No copy appears beside the target either.
        EXPECT_TRUE(corruptCopies(temp / "home/dotfiles").empty());
    }
}

// Two processes on one file (two starts that could not tell of each other):
// neither change is lost, whichever store makes it.
TEST_F(GrantStoreTest, TwoStoresOnOneFileKeepEachOthersChanges) {
    const FileUrl a = FileUrl::fromPath(temp.makeDir("home/a")), b = FileUrl::fromPath(temp.makeDir("home/b")),
                  c = FileUrl::fromPath(temp.makeDir("home/c"));
    auto first = store(), second = store();
    // first's list lacks gb, yet after first saves gc the file still holds all three, with gb
    // between ga and gc.
    Grant ga = first.grant(a);
    Grant gb = second.grant(b);
    Grant gc = first.grant(c);
    EXPECT_EQ(store().grants(), (std::vector<Grant>{ga, gb, gc}));
    // A revoke through the store that did not make the grant still removes it from the file.
    second.revoke(ga.id);
    EXPECT_EQ(store().grants(), (std::vector<Grant>{gb, gc}));
    // Granting a again after the other store revoked it brings it back, so the file holds three
    // grants.
    EXPECT_EQ(first.grant(a).path, a.path());
    EXPECT_EQ(store().grants().size(), 3u);
}

// No file at all is a normal first start: empty, silent and without a copy.
TEST_F(GrantStoreTest, MissingFileIsAnEmptyStoreWithoutALogLine) {
    auto s = store();
    EXPECT_TRUE(s.grants().empty());
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(corruptCopies(support).empty());
}

TEST_F(GrantStoreTest, GrantingAgainReturnsTheFirstGrantUntouched) {
    std::string realm = temp.makeDir("home/realm");
    temp.makeDir("home/realm/sub");
    auto s = store();
    Grant first = s.grant(FileUrl::fromPath(realm));
    std::string before = slurp(file);
    // The file is removed, so any save would show by bringing it back.
    ASSERT_EQ(::unlink(file.c_str()), 0);  // a save would bring it back
    // Each spelling cleans to realm: a trailing slash, "/./", "sub/.." and "home/../home".
    for (const std::string& spelling : {realm, realm + "/", realm + "/./", realm + "/sub/..", home + "/../home/realm"}) {
        EXPECT_EQ(s.grant(FileUrl::fromPath(spelling)), first) << spelling;
    }
    // None of these calls saved.
    EXPECT_FALSE(exists(file));
    EXPECT_EQ(s.grants().size(), 1u);
}

TEST_F(GrantStoreTest, AGrantWhoseFolderCannotBeMadeThrowsAndIsNotKept) {
    std::string realm = temp.makeDir("home/realm");
    temp.writeFile("blocker", "a file where the folder should be");
    // The store's folder would lie under a regular file, so making it fails.
    GrantStore s(FileUrl::fromPath(temp / "blocker/Varneth/grants.json"));
    EXPECT_THROW(s.grant(FileUrl::fromPath(realm)), FsError);
    // The grant is not kept in memory once its save failed.
    EXPECT_TRUE(s.grants().empty());
    // Bookmark failures change nothing.
    EXPECT_THROW(s.grant(FileUrl::fromPath(temp / "home/missing")), FsError);
    EXPECT_TRUE(s.grants().empty());
}

// A grant that was not saved would be gone at the next start, and a later
// save would write it without the user having been told it was made: the
// list stays as it was and the failure is thrown. The same for the record of
// a folder made again under a granted path, and for a renewed bookmark. Two
// ways the save fails: the file cannot be written, another process holds its lock.
TEST_F(GrantStoreTest, AChangeThatWasNotSavedIsUndoneAndNoLaterSaveCarriesIt) {
    struct Case {
        const char* name;
        bool lockHeld;  // else the file cannot be written
        // The change whose save fails, in the case's own folder, with `kept` granted there.
        std::function<void(GrantStore&, const std::string& folder, const Grant& kept)> change;
    };
    // Used by two cases: grants a new folder inside the case's folder.
    const auto grantNew = [this](GrantStore& s, const std::string& folder, const Grant&) {
        s.grant(FileUrl::fromPath(temp.makeDir(folder + "/new")));
    };
    const Case cases[] = {
        {"a new folder, the lock held elsewhere", true, grantNew},
        {"a new folder, the file not written", false, grantNew},
        {"a granted folder made again", false,
         [this](GrantStore& s, const std::string&, const Grant& kept) {
             // The kept folder is deleted and made again, so granting its path records the new
             // folder under the old grant, and that save is the one that fails.
             removeTree(kept.path);
             ::mkdir(kept.path.c_str(), 0700);
             s.grant(FileUrl::fromPath(kept.path));
         }},
        {"a renewed grant the list no longer held", false,
         [this](GrantStore& s, const std::string& folder, const Grant&) {
             const std::string gone = temp.makeDir(folder + "/gone");
             // A grant with a random id is not in the list, so refresh appends it, and that save
             // fails.
             s.refresh(Grant{Uuid::random(), gone, platform::FolderBookmark::make(FileUrl::fromPath(gone)), Date(5)});
         }},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own folder and starts with no file.
        const std::string folder = "home/case" + std::to_string(index++);
        ::unlink(file.c_str());
        bool failWrites = false;
        // failWrites is bound by reference, so setting it below makes the store's next write fail.
        GrantStore s = storeFailingWritesWhen(failWrites);
        // kept is saved before any failure is arranged.
        const Grant kept = s.grant(FileUrl::fromPath(temp.makeDir(folder + "/kept")));
        const std::vector<Grant> before = s.grants();
        const std::string contents = slurp(file);

        UniqueFd holder;
        if (c.lockHeld) {
            // An exclusive flock on the lock file beside grants.json makes the store's save fail
            // with EWOULDBLOCK instead of waiting.
            holder.reset(::open((support + "/.grants.json.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
            ASSERT_TRUE(holder);
            ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);
        } else {
            failWrites = true;
        }
        try {
            c.change(s, folder, kept);
            ADD_FAILURE() << "a change that was not saved was not reported";
        } catch (const FsError& error) {
            EXPECT_TRUE(error.isPosix(c.lockHeld ? EWOULDBLOCK : ENOSPC)) << error.description();
        }
        // The list in memory and the file are both as they were before the change.
        EXPECT_EQ(s.grants(), before);
        EXPECT_EQ(slurp(file), contents);

        // Saves work again: the next grant is saved beside what was, alone.
        holder.reset();
        failWrites = false;
        // The next save carries other beside the earlier grants, and the failed change does not
        // come back with it.
        const Grant other = s.grant(FileUrl::fromPath(temp.makeDir(folder + "/other")));
        std::vector<Grant> expected = before;
        expected.push_back(other);
        EXPECT_EQ(s.grants(), expected);
        // A reload agrees, so the failed change never reached the file.
        EXPECT_EQ(store().grants(), expected);
    }
}

TEST_F(GrantStoreTest, PathsThatAreNotUtf8AreRefusedBeforeTheyReachTheList) {
    // The folder name ends in byte 0xff, which is not valid UTF-8.
    std::string odd = temp.makeDir("home/bad\xff");
    auto s = store();
    // Refused before the list changes, so the next save writes only the good grant.
    EXPECT_THROW(s.grant(FileUrl::fromPath(odd)), FsError);
    EXPECT_TRUE(s.grants().empty());
    s.grant(FileUrl::fromPath(temp.makeDir("home/ok")));
    EXPECT_EQ(store().grants().size(), 1u);
}

TEST_F(GrantStoreTest, RevokeRemovesAndAlwaysRewrites) {
    auto s = store();
    Grant a = s.grant(FileUrl::fromPath(temp.makeDir("home/a")));
    Grant b = s.grant(FileUrl::fromPath(temp.makeDir("home/b")));
    std::string before = slurp(file);
    // The file is deleted, to show that even a revoke that removes nothing writes.
    ASSERT_EQ(::unlink(file.c_str()), 0);
    s.revoke(Uuid::random());
    // Revoking an unknown id writes the same bytes back.
    EXPECT_EQ(slurp(file), before);
    s.revoke(a.id);
    EXPECT_EQ(store().grants(), std::vector<Grant>{b});
}

TEST_F(GrantStoreTest, AReplacementTakesTheReplacedGrantsPlaceAndIsSaved) {
    auto s = store();
    Grant a = s.grant(FileUrl::fromPath(temp.makeDir("home/a")));
    Grant b = s.grant(FileUrl::fromPath(temp.makeDir("home/b")));
    Grant c = s.grant(FileUrl::fromPath(temp.makeDir("home/c")));
    // c moves into a's slot and its own slot is dropped: a, b, c becomes c, b.
    s.replace(a.id, c.id);
    EXPECT_EQ(s.grants(), (std::vector<Grant>{c, b}));
    EXPECT_EQ(store().grants(), (std::vector<Grant>{c, b}));
    // An unknown replacement only removes the replaced grant.
    s.replace(b.id, Uuid::random());
    // b is removed and nothing takes its place, leaving only c.
    EXPECT_EQ(store().grants(), std::vector<Grant>{c});
}

// A reconnected realm whose new place was not saved would be back at its old
// place at the next start: the failure is the caller's to report.
TEST_F(GrantStoreTest, AReplacementThatCannotBeSavedIsReportedAndChangesNothing) {
    bool failWrites = false;
    GrantStore s = storeFailingWritesWhen(failWrites);
    Grant a = s.grant(FileUrl::fromPath(temp.makeDir("home/a")));
    Grant b = s.grant(FileUrl::fromPath(temp.makeDir("home/b")));
    Grant c = s.grant(FileUrl::fromPath(temp.makeDir("home/c")));
    const std::vector<Grant> before{a, b, c};
    const std::string contents = slurp(file);
    failWrites = true;
    struct Case {
        const char* name;
        Uuid replaced, replacement;
    } cases[] = {{"moved into its place", a.id, c.id}, {"removed, no replacement", b.id, Uuid::random()}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        try {
            // Both cases change the list, so each needs a save, and with failWrites set each fails
            // with ENOSPC.
            s.replace(k.replaced, k.replacement);
            ADD_FAILURE() << "a replacement that was not saved was not reported";
        } catch (const FsError& error) {
            EXPECT_TRUE(error.isPosix(ENOSPC)) << error.description();
        }
        // After each failure the list in memory and the file are unchanged.
        EXPECT_EQ(s.grants(), before);
        EXPECT_EQ(slurp(file), contents);
    }
    failWrites = false;
    // With writes back on, the same replacement goes through.
    s.replace(a.id, c.id);
    EXPECT_EQ(store().grants(), (std::vector<Grant>{c, b}));
}

TEST_F(GrantStoreTest, AccessResolvesTheFoldersBookmarkAndRefusesAChangedFolder) {
    std::string realm = temp.makeDir("home/realm");
    auto s = store();
    s.grant(FileUrl::fromPath(realm));
    // A path deep inside the granted folder resolves to that grant, and the access's url is the
    // folder's.
    auto access = s.access(FileUrl::fromPath(realm + "/deep/item.txt"));
    ASSERT_TRUE(access);
    EXPECT_EQ(access->url(), FileUrl::fromPath(realm, true));
    EXPECT_TRUE(access->didStartAccessing());
    // "realmish" shares realm's prefix but not at a slash, and home lies above the grant, so
    // neither is covered.
    EXPECT_FALSE(s.access(FileUrl::fromPath(home + "/realmish")));
    EXPECT_FALSE(s.access(FileUrl::fromPath(home)));

    // Deleted and made again under the same name: not the folder the user granted.
    removeTree(realm);
    EXPECT_FALSE(s.access(FileUrl::fromPath(realm)));
    temp.makeDir("home/realm");
    // A new folder at the same path does not match the recorded identity, so access is refused.
    EXPECT_FALSE(s.access(FileUrl::fromPath(realm)));
    try {
        // Refresh refuses with ESTALE and keeps the grant.
        s.refresh(s.grants()[0]);
        FAIL() << "refresh of a replaced folder";
    } catch (const FsError& e) {
        EXPECT_EQ(e.code(), ESTALE);
    }
    EXPECT_EQ(s.grants().size(), 1u);
}

// A folder picked by a roundabout path is kept by its clean one, so access
// through the path every other part uses finds it; links are not resolved.
TEST_F(GrantStoreTest, APickedFolderIsStoredByItsCleanPath) {
    std::string realms = temp.makeDir("home/realms");
    std::string alder = temp.makeDir("home/realms/Alder");
    // A link inside realms, leading to Alder.
    std::string linked = temp.symlink(alder, "home/realms/Link");
    // "/./Alder/../Alder" and "//Alder/" clean to alder; "/Link/." cleans to the link's own path,
    // because links are not followed.
    struct Case {
        std::string picked, stored;
    } cases[] = {
        {realms + "/./Alder/../Alder", alder},
        {realms + "//Alder/", alder},
        {realms + "/Link/.", linked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picked);
        ::unlink(file.c_str());
        auto s = store();
        Grant g = s.grant(FileUrl::fromPath(c.picked, true));
        EXPECT_EQ(g.path, c.stored);
        // Access works through the clean path, both in this store and after a reload.
        EXPECT_TRUE(s.access(FileUrl::fromPath(c.stored))) << "access by the clean path";
        auto reloaded = store();
        ASSERT_EQ(reloaded.grants().size(), 1u);
        EXPECT_EQ(reloaded.grants()[0].path, c.stored);
        EXPECT_TRUE(reloaded.access(FileUrl::fromPath(c.stored + "/inside")));
        // Picked again by another spelling: the same grant.
        EXPECT_EQ(reloaded.grant(FileUrl::fromPath(c.stored)).id, g.id);
        EXPECT_EQ(reloaded.grants().size(), 1u);
    }
}

TEST_F(GrantStoreTest, GrantingAFolderMadeAgainUnderTheSamePathReconnectsTheSameGrant) {
    std::string realm = temp.makeDir("home/realm");
    auto s = store();
    const Grant first = s.grant(FileUrl::fromPath(realm));
    removeTree(realm);
    temp.makeDir("home/realm");
    // The folder made again is not the granted one, so there is no access until it is granted
    // again.
    ASSERT_FALSE(s.access(FileUrl::fromPath(realm)));

    // The user picks the folder again: same grant, and it opens now, also after a reload.
    const Grant again = s.grant(FileUrl::fromPath(realm + "/"));
    // Granting the path again keeps the id and path, and records a new bookmark for the new
    // folder.
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(again.path, first.path);
    EXPECT_NE(again.bookmark, first.bookmark);
    EXPECT_TRUE(s.access(FileUrl::fromPath(realm)));
    ASSERT_EQ(s.grants().size(), 1u);
    auto reloaded = store();
    ASSERT_EQ(reloaded.grants().size(), 1u);
    EXPECT_EQ(reloaded.grants()[0].id, first.id);
    EXPECT_TRUE(reloaded.access(FileUrl::fromPath(realm)));
}

// The record a grant made before volumes were recorded holds: the folder's
// device number, inode and creation time.
std::string deviceRecord(const std::string& folder) {
    struct statx sx {};
    // statx asks for inode and creation time; the device number is built from stx_dev_major and
    // stx_dev_minor.
    EXPECT_EQ(::statx(AT_FDCWD, folder.c_str(), 0, STATX_INO | STATX_BTIME, &sx), 0) << folder;
    std::string birth;
    // birth stays empty when the file system gives no creation time.
    if (sx.stx_mask & STATX_BTIME) {
        char text[48];
        // Seconds and nine digits of nanoseconds: 1 s and 2 ns give "1.000000002".
        std::snprintf(text, sizeof text, "%lld.%09u", static_cast<long long>(sx.stx_btime.tv_sec),
                      static_cast<unsigned>(sx.stx_btime.tv_nsec));
        birth = text;
    }
    // A version-1 record: percent-encoded path, device number, inode and birth, each line ended by
    // a newline.
    return "tessik-bookmark 1\npath=" + PathText::percentEncodePath(folder) +
           "\ndevice=" + std::to_string(makedev(sx.stx_dev_major, sx.stx_dev_minor)) +
           "\ninode=" + std::to_string(sx.stx_ino) + "\nbirth=" + birth + "\n";
}

// A grants file as an earlier version left it, one grant of `folder`.
void writeEarlierGrant(const std::string& file, const std::string& folder) {
    // The folder path goes into the JSON as it is; the id is fixed and dateGranted is 1.
    writeFileAtomically(file, R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","path":")" + folder +
                                  R"(","bookmark":")" + Base64::encode(deviceRecord(folder)) +
                                  R"(","dateGranted":1}])");
}

TEST_F(GrantStoreTest, ARecordMadeBeforeVolumesHoldsAsBeforeAndGainsItsVolumeWhenRenewed) {
    const std::string realm = temp.makeDir("home/realm");
    createDirectories(support, 0700);
    writeEarlierGrant(file, realm);
    auto s = store();
    ASSERT_EQ(s.grants().size(), 1u);
    const auto earlier = platform::FolderBookmark::identity(s.grants()[0].bookmark);
    ASSERT_TRUE(earlier);
    // A version-1 record has no volume, so identity gives an empty one.
    EXPECT_EQ(earlier->volume, "");
    auto access = s.access(FileUrl::fromPath(realm + "/inside"));
    ASSERT_TRUE(access);
    // The version-1 record still holds the root.
    EXPECT_TRUE(access->holdRoot().isHeld());

    // Refresh rewrites it as a version-2 record whose identity matches the folder as opened now.
    const Grant renewed = s.refresh(s.grants()[0]);
    EXPECT_EQ(renewed.bookmark.rfind("tessik-bookmark 2\n", 0), 0u) << renewed.bookmark;
    const UniqueFd folder(::open(realm.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_EQ(platform::FolderBookmark::identity(renewed.bookmark), platform::GrantedIdentity::of(folder.get()));
    auto reloaded = store();
    ASSERT_EQ(reloaded.grants(), std::vector<Grant>{renewed});
    EXPECT_TRUE(reloaded.access(FileUrl::fromPath(realm)));

    // An earlier record of a folder since made again is not renewed: it is another folder.
    ::unlink(file.c_str());
    // A fresh version-1 record of the folder, which is then deleted and made again before any
    // store reads it.
    writeEarlierGrant(file, realm);
    removeTree(realm);
    temp.makeDir("home/realm");
    auto again = store();
    EXPECT_FALSE(again.access(FileUrl::fromPath(realm)));
    try {
        again.refresh(again.grants()[0]);
        FAIL() << "renewed an earlier record of a folder made again";
    } catch (const FsError& error) {
        EXPECT_TRUE(error.isPosix(ESTALE)) << error.description();
    }
}

// "Grant again…" while another program puts a link to another folder, or
// another folder, in the realm's place between the store's look at the folder
// and its new record: the record is of the folder that was checked, so what
// stands at the path is never taken for the realm, and the realm is back
// once its folder is.
TEST_F(GrantStoreTest, ARenewalRecordsTheFolderItCheckedWhateverTakesItsPlaceMeanwhile) {
    int index = 0;
    // Both a version-1 record written to the file and a record made now by grant.
    for (const bool earlierRecord : {true, false}) {
        for (const RootSwap::Kind kind : {RootSwap::linkToFolder, RootSwap::otherFolder}) {
            SCOPED_TRACE(std::string(earlierRecord ? "an earlier record, " : "") +
                         (kind == RootSwap::linkToFolder ? "a link to another folder" : "another folder"));
            const std::string name = "home/realm" + std::to_string(index++);
            const std::string realm = temp.makeDir(name);
            const std::string outside = temp.makeDir(name + "-outside");
            temp.writeFile(name + "-outside/secret.txt", "s");
            ::unlink(file.c_str());
            createDirectories(support, 0700);
            if (earlierRecord) writeEarlierGrant(file, realm);
            bool armed = false;
            GrantStore::Platform seam = GrantStore::Platform::standard();
            // std::exchange clears armed, so the swap happens only at the first startAccessing
            // after armed is set, inside refresh; the function still reports access started.
            seam.startAccessing = [&](const FileUrl&) {
                if (std::exchange(armed, false)) RootSwap::swap(realm, kind, outside);
                return true;
            };
            GrantStore s(FileUrl::fromPath(file), {}, seam);
            const Grant granted = earlierRecord ? s.grants().at(0) : s.grant(FileUrl::fromPath(realm));

            armed = true;
            // recorded keeps the old identity unless refresh returns a new one.
            std::optional<platform::GrantedIdentity> recorded = platform::FolderBookmark::identity(granted.bookmark);
            try {
                recorded = platform::FolderBookmark::identity(s.refresh(granted).bookmark);
            } catch (const FsError&) {
                // Refused: the grant keeps the record it had.
            }
            // Confirms that the swap happened during refresh.
            ASSERT_FALSE(armed) << "the folder was not swapped";
            ASSERT_TRUE(recorded);
            // Whether refused or renewed, the record must not match what now stands at the path.
            EXPECT_FALSE(s.access(FileUrl::fromPath(realm)));
            EXPECT_THROW(platform::RealmRoot::hold(FileUrl::fromPath(realm, true), recorded),
                         platform::RootChangedError);

            // The realm's own folder back in its place.
            const std::string standIn = realm + ".stand-in";
            // After the swap the realm's own folder is at realm + ".swapped"; two renames put it
            // back.
            ASSERT_EQ(::rename(realm.c_str(), standIn.c_str()), 0);
            ASSERT_EQ(::rename((realm + ".swapped").c_str(), realm.c_str()), 0);
            EXPECT_TRUE(s.access(FileUrl::fromPath(realm)));
            // The record then holds the realm's own folder again.
            EXPECT_TRUE(platform::RealmRoot::hold(FileUrl::fromPath(realm, true), recorded).isHeld());
        }
    }
}

// Where the kernel tells no UUID and no udev link names the volume, the volume
// of a folder that may not be read cannot be told, nor so whether it is the
// granted folder: its realm is not taken for gone, holding it says access was
// refused, and neither granting it again nor renewing it records anything over it.
TEST_F(GrantStoreTest, AFolderWhoseVolumeCannotBeToldIsNeitherGoneNorRecordedAfresh) {
    // While byDevice lives, the grant below records its volume as "device:...", as checked next.
    DeviceNumberVolumes byDevice;
    const std::string realm = temp.makeDir("home/realm");
    const Grant granted = store().grant(FileUrl::fromPath(realm));
    ASSERT_EQ(platform::FolderBookmark::identity(granted.bookmark)->volume.rfind("device:", 0), 0u);
    const std::string saved = slurp(file);
    // Mode 0 makes the folder unreadable to a process without file override capabilities.
    ASSERT_EQ(::chmod(realm.c_str(), 0), 0);
    // The steps run without those capabilities and return the number of the first step that went
    // wrong, 0 if none did, or cannotDrop.
    const int failedStep = runWithoutFileOverride([&] {
        auto s = store();
        const auto access = s.access(FileUrl::fromPath(realm + "/inside"));
        if (!access) return 1;
        try {
            // Holding must fail with EACCES, neither succeeding nor taking the folder for another
            // one.
            access->holdRoot();
            return 2;
        } catch (const platform::RootChangedError&) {
            return 3;
        } catch (const FsError& error) {
            if (!error.isPosix(EACCES)) return 4;
        }
        try {
            // Granting again must give back the existing grant unchanged.
            if (s.grant(FileUrl::fromPath(realm)) != granted) return 5;
        } catch (const FsError&) {
            return 6;
        }
        try {
            // Refresh must fail with EACCES rather than record anything.
            s.refresh(granted);
            return 7;
        } catch (const FsError& error) {
            if (!error.isPosix(EACCES)) return 8;
        }
        // Neither the list nor the file may have changed.
        return s.grants() == std::vector<Grant>{granted} && slurp(file) == saved ? 0 : 9;
    });
    ::chmod(realm.c_str(), 0755);
    if (failedStep == cannotDrop) GTEST_SKIP() << "the file capabilities cannot be dropped here";
    EXPECT_EQ(failedStep, 0) << "1 no access, 2 held, 3 taken for another folder, 4 another error, 5 granted "
                                "anew, 6 granting failed, 7 renewed, 8 renewal failed otherwise, 9 list changed";
}

// Records are read strictly: a malformed record names no folder. Both
// versions are read.
TEST(FolderBookmark, OnlyWellFormedRecordsOfEitherVersionAreRead) {
    // ok is a version-2 record with a UUID volume, inode 12 and a creation time. noBirth has a
    // device volume and an empty birth, the only record a generation line may follow.
    const std::string ok = "tessik-bookmark 2\npath=%2Fa\nvolume=uuid:1234abcd\nplace=%2Fa\ninode=12\nbirth=1.000000002\n";
    const std::string noBirth = "tessik-bookmark 2\npath=%2Fa\nvolume=device:2049\nplace=%2Fa\ninode=12\nbirth=\n";
    // 4294967295 is 2^32 − 1, the largest generation accepted; 4294967296 is refused below.
    const std::string generation = noBirth + "generation=4294967295\n";
    // A file system's id must be 16 lowercase hex digits, not all zero, and may only follow a
    // device volume.
    const std::string fileSystem = "filesystem=8280b378ff86ef55\n";
    struct Case {
        const char* name;
        std::string bytes;
        bool read;
    } cases[] = {
        {"a volume record", ok, true},
        {"without inode and birth", "tessik-bookmark 2\npath=%2Fa\nvolume=uuid:1234abcd\nplace=%2F\ninode=\nbirth=\n", true},
        {"a device as the volume", "tessik-bookmark 2\npath=%2Fa\nvolume=device:2049\nplace=%2Fa\ninode=5\nbirth=\n", true},
        {"a device record", "tessik-bookmark 1\npath=%2Fa\ndevice=2049\ninode=5\nbirth=\n", true},
        {"a generation", generation, true},
        {"a generation of 32 bits and more", noBirth + "generation=4294967296\n", false},
        {"a generation that is no number", noBirth + "generation=x\n", false},
        {"an empty generation", noBirth + "generation=\n", false},
        {"a generation with a creation time", ok + "generation=7\n", false},
        {"a generation without an inode",
         "tessik-bookmark 2\npath=%2Fa\nvolume=uuid:12\nplace=%2Fa\ninode=\nbirth=\ngeneration=7\n", false},
        {"a generation in a device record",
         "tessik-bookmark 1\npath=%2Fa\ndevice=2049\ninode=5\nbirth=\ngeneration=7\n", false},
        {"a line after the generation", generation + "extra\n", false},
        {"a file system's id on a device", noBirth + fileSystem, true},
        {"a file system's id after a generation", generation + fileSystem, true},
        {"a file system's id with a creation time on a device",
         "tessik-bookmark 2\npath=%2Fa\nvolume=device:2049\nplace=%2Fa\ninode=12\nbirth=1.000000002\n" + fileSystem,
         true},
        {"a file system's id before the generation", noBirth + fileSystem + "generation=7\n", false},
        {"a file system's id on a volume with a UUID", ok + fileSystem, false},
        {"a file system's id of zeros", noBirth + "filesystem=0000000000000000\n", false},
        {"a file system's id too short", noBirth + "filesystem=8280b378ff86ef5\n", false},
        {"a file system's id in capitals", noBirth + "filesystem=8280B378FF86EF55\n", false},
        {"a file system's id that is no number", noBirth + "filesystem=8280b378ff86ef5x\n", false},
        {"a file system's id in a device record",
         "tessik-bookmark 1\npath=%2Fa\ndevice=2049\ninode=5\nbirth=\n" + fileSystem, false},
        {"a line after the file system's id", noBirth + fileSystem + "extra\n", false},
        {"a record of another version", "tessik-bookmark 3\npath=%2Fa\nvolume=uuid:12\nplace=%2Fa\ninode=\nbirth=\n", false},
        {"a device line in a volume record", "tessik-bookmark 2\npath=%2Fa\ndevice=2049\ninode=5\nbirth=\n", false},
        {"a volume of no known kind", "tessik-bookmark 2\npath=%2Fa\nvolume=label:x\nplace=%2Fa\ninode=\nbirth=\n", false},
        {"a UUID in capitals", "tessik-bookmark 2\npath=%2Fa\nvolume=uuid:12AB\nplace=%2Fa\ninode=\nbirth=\n", false},
        {"an empty UUID", "tessik-bookmark 2\npath=%2Fa\nvolume=uuid:\nplace=%2Fa\ninode=\nbirth=\n", false},
        {"a place that is not absolute", "tessik-bookmark 2\npath=%2Fa\nvolume=uuid:12\nplace=a\ninode=\nbirth=\n", false},
        {"a place with dots", "tessik-bookmark 2\npath=%2Fa\nvolume=uuid:12\nplace=%2Fa%2F..\ninode=\nbirth=\n", false},
        {"inode 0", "tessik-bookmark 2\npath=%2Fa\nvolume=uuid:12\nplace=%2Fa\ninode=0\nbirth=\n", false},
        {"a birth without an inode", "tessik-bookmark 2\npath=%2Fa\nvolume=uuid:12\nplace=%2Fa\ninode=\nbirth=1.000000002\n", false},
        {"a birth that is no time", "tessik-bookmark 2\npath=%2Fa\nvolume=uuid:12\nplace=%2Fa\ninode=5\nbirth=1.2\n", false},
        {"a line too many", ok + "extra\n", false},
        {"no final newline", ok.substr(0, ok.size() - 1), false},
    };
    // Every case checks identity; a refused record must also make resolve throw EINVAL.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::FolderBookmark::identity(c.bytes).has_value(), c.read);
        if (!c.read) {
            try {
                platform::FolderBookmark::resolve(c.bytes);
                ADD_FAILURE() << "resolved";
            } catch (const FsError& error) {
                EXPECT_TRUE(error.isPosix(EINVAL)) << error.description();
            }
        }
    }
    EXPECT_EQ(platform::FolderBookmark::identity(generation)->generation, 4294967295u);
    EXPECT_EQ(platform::FolderBookmark::identity(noBirth)->generation, std::nullopt);
    // The file system's id is read as a 64-bit number beside the generation.
    EXPECT_EQ(platform::FolderBookmark::identity(generation + fileSystem)->fileSystem, 0x8280b378ff86ef55u);
    EXPECT_EQ(platform::FolderBookmark::identity(generation + fileSystem)->generation, 4294967295u);
    EXPECT_EQ(platform::FolderBookmark::identity(noBirth)->fileSystem, std::nullopt);
}

TEST(FolderBookmark, RecordsAndResolvesOnlyTheSameFolder) {
    TempDir temp;
    // The name holds a space and a percent sign, to test the percent-encoding.
    std::string folder = temp.makeDir("a b%/c");
    // Made through "/../c", the bookmark still records the clean path.
    std::string bookmark = platform::FolderBookmark::make(FileUrl::fromPath(folder + "/../c"));
    EXPECT_EQ(bookmark.rfind("tessik-bookmark 2\npath=", 0), 0u);
    // A space becomes %20 and "%" becomes %25, while "/" stays.
    EXPECT_NE(bookmark.find("a%20b%25/c\n"), std::string::npos);
    EXPECT_EQ(platform::FolderBookmark::resolve(bookmark), FileUrl::fromPath(folder, true));

    auto errorOf = [](const std::string& data) {
        try {
            platform::FolderBookmark::resolve(data);
            return 0;
        } catch (const FsError& e) {
            return e.code();
        }
    };
    EXPECT_EQ(errorOf(""), EINVAL);
    // A relative path is refused, even in a version-1 record.
    EXPECT_EQ(errorOf("tessik-bookmark 1\npath=relative\ndevice=1\ninode=2\n"), EINVAL);
    EXPECT_EQ(errorOf(bookmark + "extra"), EINVAL);
    // Cuts the record at "inode=" and puts in an inode that is no number.
    std::string noInode = bookmark.substr(0, bookmark.find("inode=")) + "inode=x\nbirth=\n";
    EXPECT_EQ(errorOf(noInode), EINVAL);
    std::string file = temp.writeFile("file", "x");
    // A bookmark is made only for a folder.
    EXPECT_THROW(platform::FolderBookmark::make(FileUrl::fromPath(file)), FsError);
    removeTree(folder);
    // Once the folder is gone resolve gives ENOENT, and with a file at the path it gives ENOTDIR.
    EXPECT_EQ(errorOf(bookmark), ENOENT);
    temp.writeFile("a b%/c", "now a file");
    EXPECT_EQ(errorOf(bookmark), ENOTDIR);
}

// The covering rule and the pairing of start and stop, with the platform replaced.
class GrantStoreRules : public ::testing::Test {
protected:
    GrantStoreRules() {
        // A fake bookmark is "bm:" plus the path. Resolving strips those three characters, and
        // "bm:/gone" throws ENOENT.
        platform.makeBookmark = [](const FileUrl& url) { return "bm:" + url.path(); };
        platform.resolveBookmark = [this](const std::string& bm) {
            if (bm == "bm:/gone") throw FsError::posix(ENOENT, "/gone");
            resolved.push_back(bm);
            return FileUrl::fromPath(bm.substr(3), true);
        };
        // Renewal resolves the bookmark and makes a fresh one from the result.
        platform.renewBookmark = [this](const std::string& bm) {
            const FileUrl url = platform.resolveBookmark(bm);
            return GrantStore::Platform::Renewed{url, platform.makeBookmark(url)};
        };
        // Counts each start and answers with startAnswer, so a test can make access be refused.
        platform.startAccessing = [this](const FileUrl&) {
            ++starts;
            return startAnswer;
        };
        platform.stopAccessing = [this](const FileUrl&) { ++stops; };
    }

    // Removes any earlier file so the store starts empty, then grants each path in order.
    GrantStore storeWith(const std::vector<std::string>& paths) {
        ::unlink((temp / "grants.json").c_str());
        GrantStore store(FileUrl::fromPath(temp / "grants.json"), {}, platform);
        for (const auto& p : paths) store.grant(FileUrl::fromPath(p));
        return store;
    }

    TempDir temp;
    GrantStore::Platform platform;
    std::vector<std::string> resolved;
    int starts = 0, stops = 0;
    bool startAnswer = true;
};

TEST_F(GrantStoreRules, TheCoveringGrantWithTheLongestPathWins) {
    // The longest covering grant wins whatever the order. "/" covers everything, "/Users/ab" is
    // not under "/Users/a", a folder above a grant is not covered, and a grant whose bookmark
    // fails gives no access.
    struct Case {
        std::vector<std::string> grants;
        const char* asked;
        std::optional<std::string> resolves;
    } cases[] = {
        {{"/Users/a", "/Users/a/b"}, "/Users/a/b/c", "/Users/a/b"},
        {{"/Users/a/b", "/Users/a"}, "/Users/a/b/c", "/Users/a/b"},
        {{"/", "/Users/a"}, "/Users/a/b/c", "/Users/a"},
        {{"/"}, "/etc/passwd", "/"},
        {{"/Users/a"}, "/Users/ab", std::nullopt},
        {{"/Users/a"}, "/Users", std::nullopt},
        {{"/Users/a"}, "/Users/a", "/Users/a"},
        {{"/Users/a/"}, "/Users/a/x", "/Users/a"},
        {{"/gone"}, "/gone/x", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        auto store = storeWith(c.grants);
        auto access = store.access(FileUrl::fromPath(c.asked));
        // A null access means no grant covered the path.
        ASSERT_EQ(access != nullptr, c.resolves.has_value());
        if (access) {
            EXPECT_EQ(access->url().path(), *c.resolves);
        }
    }
}

TEST_F(GrantStoreRules, EqualLengthsKeepTheFirstStoredGrant) {
    GrantStore store(FileUrl::fromPath(temp / "grants.json"), {}, platform);
    store.grant(FileUrl::fromPath("/a/b/"));   // stored as "/a/b" ...
    // Both spellings clean to "/a/b", so the second call returns the first grant.
    store.grant(FileUrl::fromPath("/a/b/."));  // ... and this is the same folder: no second grant
    EXPECT_EQ(store.grants().size(), 1u);
    // Two different spellings of equal length that both cover the path.
    writeFileAtomically(temp / "grants.json",
                        R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","path":"/a/b/","bookmark":")" +
                            Base64::encode("bm:/first") +
                            R"(","dateGranted":1},{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E60","path":"/a//b","bookmark":")" +
                            Base64::encode("bm:/second") + R"(","dateGranted":2}])");
    // "/a/b/" and "/a//b" are equally long and both cover "/a/b/c"; the first in the file wins, as
    // "/first" shows.
    GrantStore loaded(FileUrl::fromPath(temp / "grants.json"), {}, platform);
    ASSERT_EQ(loaded.grants().size(), 2u);
    auto access = loaded.access(FileUrl::fromPath("/a/b/c"));
    ASSERT_TRUE(access);
    EXPECT_EQ(access->url().path(), "/first");
}

TEST_F(GrantStoreRules, EachAccessStartsOnceAndStopsWhenReleased) {
    auto store = storeWith({"/r"});
    {
        auto first = store.access(FileUrl::fromPath("/r/x"));
        auto second = store.access(FileUrl::fromPath("/r/y"));
        // Copying the pointer does not start access again.
        auto shared = first;
        EXPECT_EQ(starts, 2);
        first.reset();
        EXPECT_EQ(stops, 0);  // still held through `shared`
        shared.reset();
        EXPECT_EQ(stops, 1);
    }
    // Leaving the block releases second, the last holder of its access.
    EXPECT_EQ(stops, 2);

    startAnswer = false;
    auto refused = store.access(FileUrl::fromPath("/r"));
    ASSERT_TRUE(refused);
    // When startAccessing answers false, the access exists but was not started, and releasing it
    // calls no stop.
    EXPECT_FALSE(refused->didStartAccessing());
    refused.reset();
    EXPECT_EQ(stops, 2);
}

TEST_F(GrantStoreRules, RefreshRenewsInPlaceOrAppendsAndPairsItsAccess) {
    auto store = storeWith({"/r", "/s"});
    Grant r = store.grants()[0];
    platform.makeBookmark = [](const FileUrl& url) { return "bm:" + url.path(); };
    // Refresh keeps id, path and date, replaces the entry in place, and pairs every start it made
    // with a stop.
    Grant renewed = store.refresh(r);
    EXPECT_EQ(renewed.id, r.id);
    EXPECT_EQ(renewed.path, r.path);
    EXPECT_EQ(renewed.dateGranted, r.dateGranted);
    EXPECT_EQ(store.grants()[0], renewed);
    EXPECT_EQ(starts, stops);

    Grant stranger{Uuid::random(), "/t", "bm:/t", Date(5)};
    // A grant that is not in the list is appended at its end.
    store.refresh(stranger);
    ASSERT_EQ(store.grants().size(), 3u);
    EXPECT_EQ(store.grants()[2].id, stranger.id);

    Grant gone{Uuid::random(), "/gone", "bm:/gone", Date(5)};
    // A bookmark that fails to resolve throws, adds nothing, and leaves starts and stops equal.
    EXPECT_THROW(store.refresh(gone), FsError);
    EXPECT_EQ(store.grants().size(), 3u);
    EXPECT_EQ(starts, stops);
}

}  // namespace
}  // namespace tessik::test
