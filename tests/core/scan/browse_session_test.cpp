/*
 * Tests ScanSession over a ScanEngine: opening a folder posts its listing to a worker executor,
 * the result is published on an owner queue, and publishing starts the subfolder totals back on
 * the worker; totals are cached and reach the owner in batches. With manual queues the tests run
 * one worker or owner job at a time, so they can swap folders for links, change grants, drop
 * sessions or deliver late results between the steps. Other tests cover sort orders, filtering,
 * Back and breadcrumbs, roots opened as given versus folders opened below them, listing errors,
 * reset, invalidate and reload, and a folder of 100,000 real items.
 */
#include "scan/scan_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "foundation/text.h"
#include "foundation/unique_fd.h"
#include "platform/beneath.h"
#include "platform/realm_root.h"
#include "scan/breadcrumb_trail.h"
#include "scan/metadata_reader.h"
#include "support/manual_queues.h"
#include "support/folder_swap.h"
#include "support/temp_dir.h"

namespace tessik {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

using test::ManualExecutor;
using test::ManualOwner;

using test::ThreadExecutor;

// Wraps MetadataReader::entries and counts its calls; the counter sits behind a shared pointer, so
// any copy of the reader counts into the same atomic the test reads, also from a worker thread.
struct CountingReader {
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::vector<FileEntry> operator()(const FileUrl& folder) const {
        ++*calls;
        return MetadataReader::entries(folder);
    }
};

// A session on manual queues over a real engine.
struct Harness {
    // Declared before engine, so it is already built when the engine is made from it.
    CountingReader engineReader;
    std::shared_ptr<ScanEngine> engine = std::make_shared<ScanEngine>(engineReader);
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualOwner> owner = std::make_shared<ManualOwner>();
    // Built in the constructor because it needs the lister and clock arguments; a test may destroy
    // it early while the queues still hold jobs.
    std::unique_ptr<ScanSession> session;
    std::vector<unsigned> changes;
    std::vector<ScanSession::Changes> reports;

    // The observer captures this, so a copy would keep filling the original's vectors.
    Harness(const Harness&) = delete;
    explicit Harness(ScanSession::Lister lister = {}, ScanSession::Clock clock = {}) {
        session = std::make_unique<ScanSession>(engine, executor, owner, std::move(lister), std::move(clock));
        // changes keeps only the field mask of each report, for short comparisons; reports keeps
        // the whole change set.
        session->addObserver([this](const ScanSession::Changes& c) {
            changes.push_back(c.fields);
            reports.push_back(c);
        });
    }
    // Runs every worker and owner job, also those they post, until none is left.
    void settle() {
        // Each pass runs one worker job, or else one owner job, so jobs that either side posts
        // meanwhile are picked up; it stops only when both queues are empty.
        while (executor->runOne() || owner->runOne()) {
        }
    }
    // On a missing name it records a failure and returns a static empty node, so the caller's
    // reference stays valid and the test can go on.
    const ScanNode& node(std::string_view name) const {
        for (const ScanNode& n : session->nodes())
            if (n.displayName() == name) return n;
        ADD_FAILURE() << "no node " << name;
        static ScanNode none(FileEntry{});
        return none;
    }
    std::vector<std::string> visibleNames() const {
        std::vector<std::string> names;
        for (const ScanNode* n : session->visibleNodes()) names.push_back(n->displayName());
        return names;
    }
};

FileUrl url(const std::string& path) { return FileUrl::fromPath(path); }

// The raw values must come out in this order and match exactly; near misses in case, a prefix, an
// empty string or a trailing space are all rejected.
TEST(SortOrder, RawValuesAreExact) {
    std::vector<std::string_view> raws;
    for (SortOrder o : SortOrder::allCases()) {
        raws.push_back(o.rawValue());
        EXPECT_EQ(SortOrder::fromRawValue(o.rawValue()), o);
    }
    EXPECT_EQ(raws, (std::vector<std::string_view>{"sizeDescending", "sizeAscending", "oldForgotten", "name"}));
    for (const char* other : {"Name", "", "size", "sizeDescending "}) EXPECT_FALSE(SortOrder::fromRawValue(other)) << other;
}

// The realm is listed first, then swap.listed performs the swap of "a"; opening "a" afterwards
// must fail with ENOENT and list nothing from wherever its path now points. The parentForLink kind
// is left out here as in the other swap tests.
TEST(BrowseSession, ASubfolderSwappedForALinkBeforeItIsOpenedShowsNothingFromOutside) {
    for (const auto& c : test::FolderSwap::cases()) {
        if (c.kind == test::FolderSwap::parentForLink) continue;
        SCOPED_TRACE(c.name);
        test::FolderSwap swap(c.kind);
        Harness h;
        h.session->open(url(swap.realm));
        h.settle();
        ASSERT_EQ(h.session->listing(), ScanSession::Listing::listed);
        swap.listed(swap.realm);
        ASSERT_TRUE(swap.done);
        h.session->open(url(swap.realm + "/a"));
        h.settle();
        EXPECT_EQ(h.session->listing(), ScanSession::Listing::failed);
        EXPECT_TRUE(h.session->nodes().empty());
        ASSERT_TRUE(h.session->listingError());
        EXPECT_TRUE(h.session->listingError()->isPosix(ENOENT));
    }
}

// Down two levels, then "a" is swapped; every way of coming back to "a" or
// below it reaches it from the realm's root and finds it gone, whatever its
// path now leads to. The root itself still opens as it stands.
TEST(BrowseSession, AFolderLeftBehindAndSwappedSinceReadsAsGone) {
    enum class Return { goBack, breadcrumbToIt, reopenTheCurrentFolder };
    struct Way {
        const char* name;
        Return how;
        const char* expectedCurrent;  // below the realm
    };
    // Going back and the breadcrumb both land on "a"; reopening lands on "a/b", the folder that
    // was shown.
    const Way ways[] = {{"going back", Return::goBack, "/a"},
                        {"a breadcrumb to it", Return::breadcrumbToIt, "/a"},
                        {"reopening the folder shown", Return::reopenTheCurrentFolder, "/a/b"}};
    for (const auto& c : test::FolderSwap::cases()) {
        if (c.kind == test::FolderSwap::parentForLink) continue;
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(c.name) + ", " + way.name);
            test::FolderSwap swap(c.kind);
            Harness h;
            h.session->open(url(swap.realm));
            h.settle();
            h.session->open(url(swap.realm + "/a"));
            h.settle();
            h.session->open(url(swap.realm + "/a/b"));
            h.settle();
            ASSERT_EQ(h.session->listing(), ScanSession::Listing::listed);
            ASSERT_EQ(h.session->nodes().size(), 1u);
            // The swap happens only after all three levels were listed, so each way back meets the
            // folder swapped since it was last seen.
            swap.listed(swap.realm);
            ASSERT_TRUE(swap.done);
            switch (way.how) {
                case Return::goBack: h.session->goBack(); break;
                case Return::breadcrumbToIt: h.session->open(url(swap.realm + "/a")); break;
                case Return::reopenTheCurrentFolder: h.session->open(url(swap.realm + "/a/b")); break;
            }
            h.settle();
            ASSERT_TRUE(h.session->currentDirectory());
            EXPECT_EQ(h.session->currentDirectory()->path(), swap.realm + way.expectedCurrent);
            EXPECT_EQ(h.session->listing(), ScanSession::Listing::failed);
            // Any node at all is a failure; its path is printed to show what leaked through.
            for (const ScanNode& node : h.session->nodes()) ADD_FAILURE() << "listed " << node.id().path();
            ASSERT_TRUE(h.session->listingError());
            EXPECT_TRUE(h.session->listingError()->isPosix(ENOENT)) << h.session->listingError()->what();

            // The root is taken as it stands, showing "a" as what it now is.
            h.session->open(url(swap.realm));
            h.settle();
            ASSERT_EQ(h.session->listing(), ScanSession::Listing::listed);
            EXPECT_EQ(h.session->nodes().size(), 2u);
            // Only the forOtherFolder swap replaces "a" with a real folder; in the other kinds "a"
            // is now a symlink.
            EXPECT_EQ(h.node("a").entry().isSymlink, c.kind != test::FolderSwap::forOtherFolder);
        }
    }
}

// A realm's root is taken as given, a link to it followed, even when it lies
// inside the realm shown; the same link met below a root is not followed.
TEST(BrowseSession, ARootIsTakenAsGivenAndALinkBelowOneIsNot) {
    // home holds one item, a link named "linked" that points to a folder outside home.
    TempDir dir;
    const std::string home = dir.makeDir("home");
    dir.writeFile("elsewhere/x.txt", "x");
    ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (home + "/linked").c_str()), 0);
    struct Case {
        const char* what;
        bool asRoot;
        bool listed;
    };
    for (const Case& c : {Case{"opened as a realm's root", true, true}, Case{"opened below the root", false, false}}) {
        SCOPED_TRACE(c.what);
        Harness h;
        h.session->openRoot(url(home));
        h.settle();
        ASSERT_EQ(h.session->nodes().size(), 1u);
        // Opened as a root, the link is followed and its target's file is listed under the link's
        // path; opened as a folder below home, the same link is refused.
        if (c.asRoot)
            h.session->openRoot(url(home + "/linked"));
        else
            h.session->open(url(home + "/linked"));
        h.settle();
        if (c.listed) {
            ASSERT_EQ(h.session->listing(), ScanSession::Listing::listed);
            ASSERT_EQ(h.session->nodes().size(), 1u);
            EXPECT_EQ(h.session->nodes()[0].id().path(), home + "/linked/x.txt");
            // A realm of its own: Back has nothing of the first realm to go to.
            EXPECT_TRUE(h.session->breadcrumbs().empty());
        } else {
            EXPECT_EQ(h.session->listing(), ScanSession::Listing::failed);
            EXPECT_TRUE(h.session->nodes().empty());
            // Back to the realm's root, reached from it as given.
            EXPECT_EQ(h.session->breadcrumbs(), std::vector<FileUrl>{url(home)});
            h.session->goBack();
            h.settle();
            ASSERT_EQ(h.session->listing(), ScanSession::Listing::listed);
            ASSERT_EQ(h.session->nodes().size(), 1u);
            EXPECT_EQ(h.session->nodes()[0].id().path(), home + "/linked");
        }
    }
}

// A subfolder swapped after its folder was listed, before its total is made:
// the total reads it as gone rather than counting what its path now leads to.
// The session keeps no grant of its own: each listing holds its root to the
// grant covering it as the lookup tells it then. A grant removed lists
// nothing; a grant renewed for a folder made again lists that folder.
TEST(BrowseSession, EachListingHoldsItsRootToItsGrantAsItStandsThen) {
    // grantNow opens the folder and stores its identity in the grant, so a folder removed and made
    // again under the same path needs a new grant.
    TempDir dir;
    const std::string photos = dir.makeDir("photos");
    dir.writeFile("photos/a.jpg", "a");
    dir.writeFile("photos/trip/b.jpg", "b");
    std::map<std::string, platform::GrantedFolder> grants;
    const auto grantNow = [&](const std::string& folder) {
        const UniqueFd fd = platform::openFolder(folder);
        grants[folder] = platform::GrantedFolder{FileUrl::fromPath(folder, true), platform::GrantedIdentity::of(fd.get())};
    };
    grantNow(photos);
    Harness h;
    // The lookup returns the first grant, in path order, whose folder contains the standardized
    // path asked for, or none.
    h.session->setGrantLookup([&](const FileUrl& folder) -> std::optional<platform::GrantedFolder> {
        for (const auto& [path, granted] : grants)
            if (PathText::isInside(folder.standardized().path(), path)) return granted;
        return std::nullopt;
    });
    const auto names = [&] {
        std::set<std::string> listed;
        for (const ScanNode& node : h.session->nodes()) listed.insert(node.displayName());
        return listed;
    };

    // A shortcut's folder is reached from the grant covering it.
    h.session->openRoot(url(photos + "/trip"));
    h.settle();
    EXPECT_EQ(names(), std::set<std::string>{"b.jpg"});
    h.session->openRoot(url(photos));
    h.settle();
    EXPECT_EQ(names(), (std::set<std::string>{"a.jpg", "trip"}));
    h.session->open(url(photos + "/trip"));
    h.settle();
    EXPECT_EQ(names(), std::set<std::string>{"b.jpg"});

    // With every grant gone, reloading fails and going back fails too: the session keeps no grant
    // of its own, only the current folder it returns to.
    grants.clear();
    h.session->reload();
    h.settle();
    EXPECT_EQ(h.session->listing(), ScanSession::Listing::failed);
    EXPECT_TRUE(names().empty());
    h.session->goBack();
    h.settle();
    EXPECT_EQ(h.session->currentDirectory()->path(), photos);
    EXPECT_EQ(h.session->listing(), ScanSession::Listing::failed);
    EXPECT_TRUE(names().empty());

    // The folder is made again and granted afresh, so its new content is listed.
    test::removeTree(photos);
    dir.writeFile("photos/c.jpg", "c");
    grantNow(photos);
    h.session->openRoot(url(photos));
    h.settle();
    EXPECT_EQ(names(), std::set<std::string>{"c.jpg"});
    // Outside every grant nothing is listed.
    h.session->openRoot(url(dir.path()));
    h.settle();
    EXPECT_TRUE(names().empty());
}

TEST(BrowseSession, ASubfolderSwappedBeforeItsTotalCountsNothingFromOutside) {
    for (const auto& c : test::FolderSwap::cases()) {
        if (c.kind == test::FolderSwap::parentForLink) continue;
        SCOPED_TRACE(c.name);
        test::FolderSwap swap(c.kind);
        Harness h;
        h.session->open(url(swap.realm));
        // One job each: the listing on the worker, then its publication on the owner, which posts
        // the totals; the swap comes before they run.
        ASSERT_TRUE(h.executor->runOne());  // the listing
        ASSERT_TRUE(h.owner->runOne());     // its rows, which start the totals
        ASSERT_EQ(h.session->nodes().size(), 2u);
        swap.listed(swap.realm);
        ASSERT_TRUE(swap.done);
        h.settle();
        const ScanNode& a = h.node("a");
        EXPECT_FALSE(a.isComputing());
        // The streamed message shows the allocated total only if one was made, so that it can be
        // seen.
        EXPECT_FALSE(a.aggregate()) << a.aggregate()->allocated;
        EXPECT_LT(a.displaySize(), 70000);
    }
}

TEST(BrowseSession, StartsEmpty) {
    Harness h;
    // A new session sorts by size descending, with no filter, no folder and no listing.
    EXPECT_EQ(h.session->sortOrder(), SortOrder::sizeDescending);
    EXPECT_EQ(h.session->filterText(), "");
    EXPECT_FALSE(h.session->currentDirectory());
    EXPECT_TRUE(h.session->nodes().empty());
    EXPECT_TRUE(h.session->visibleNodes().empty());
    EXPECT_EQ(h.session->listing(), ScanSession::Listing::none);
}

TEST(BrowseSession, ListsOnAWorkerAndTotalsArriveForEachSubfolder) {
    TempDir dir;
    const std::string a = dir.makeDir("A");
    dir.writeFile("A/file.txt", std::string(5000, 'f'));
    dir.writeFile("A/sub1/x.bin", std::string(20000, 'x'));
    dir.writeFile("A/sub2/deep/y.bin", std::string(9000, 'y'));
    dir.makeDir("A/empty");

    Harness h;
    h.session->open(url(a));
    // Nothing is listed on the owner's thread.
    EXPECT_EQ(h.session->listing(), ScanSession::Listing::loading);
    EXPECT_TRUE(h.session->nodes().empty());
    EXPECT_EQ(*h.session->currentDirectory(), url(a));

    ASSERT_TRUE(h.executor->runOne());  // the listing
    ASSERT_TRUE(h.owner->runOne());     // its publication
    ASSERT_EQ(h.session->listing(), ScanSession::Listing::listed);
    // One file and three folders; "deep" belongs to sub2 and is not a row here.
    ASSERT_EQ(h.session->nodes().size(), 4u);
    for (const char* folder : {"sub1", "sub2", "empty"}) {
        EXPECT_TRUE(h.node(folder).isComputing()) << folder;
        // Until their totals arrive, folders show a size of zero and are marked computing.
        EXPECT_EQ(h.node(folder).displaySize(), 0) << folder;
    }
    EXPECT_FALSE(h.node("file.txt").isComputing());
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "A/file.txt").c_str(), &st), 0);
    // A file's shown size is its allocated size, which is st_blocks counted in 512-byte units.
    EXPECT_EQ(h.node("file.txt").displaySize(), st.st_blocks * 512);

    h.settle();
    for (const char* folder : {"sub1", "sub2", "empty"}) {
        const ScanNode& n = h.node(folder);
        EXPECT_FALSE(n.isComputing()) << folder;
        ASSERT_TRUE(n.aggregate()) << folder;
        // Once a total has arrived, the shown size is its allocated bytes.
        EXPECT_EQ(n.displaySize(), n.aggregate()->allocated) << folder;
    }
    EXPECT_EQ(h.node("sub1").aggregate()->logical, 20000);
    EXPECT_EQ(h.node("sub2").aggregate()->logical, 9000);
    EXPECT_EQ(h.node("empty").aggregate()->fileCount, 0);

    // A, then its sub2, then sub2 again: only A is on the back stack, and
    // sub2's totals come back from the cache.
    const std::string sub2 = dir / "A/sub2";
    // Opening the folder already shown pushes nothing more onto the back stack, and its subfolder
    // totals come from the cache with no extra read.
    h.session->open(url(sub2));
    h.settle();
    ASSERT_TRUE(h.node("deep").aggregate());
    const int listed = *h.engineReader.calls;
    h.session->open(url(sub2));
    EXPECT_EQ(h.session->breadcrumbs(), std::vector<FileUrl>{url(a)});
    h.settle();
    EXPECT_EQ(*h.engineReader.calls, listed);
    ASSERT_TRUE(h.node("deep").aggregate());
    EXPECT_EQ(h.node("deep").aggregate()->logical, 9000);
}

TEST(BrowseSession, AFolderThatCannotBeListedReportsWhy) {
    struct Case {
        const char* what;
        ScanSession::Lister lister;
        std::string folder;
        int code;
    };
    TempDir dir;
    // Empty listers use the session's default listing; the third case throws EACCES from its own
    // lister for a folder that exists.
    std::vector<Case> cases = {
        {"missing folder", {}, dir / "missing", ENOENT},
        {"a file, not a folder", {}, dir.writeFile("plain.txt", "x"), ENOTDIR},
        {"permission refused", [](const FileUrl& f) -> std::vector<FileEntry> { throw FsError::posix(EACCES, f.path()); },
         dir.makeDir("locked"), EACCES},
    };
    // Each case opens the parent first, so a failed open keeps it on the back stack while the
    // failing folder still becomes the current one.
    for (const Case& c : cases) {
        Harness h(c.lister);
        h.session->open(url(dir.path()));
        h.settle();
        h.session->open(url(c.folder));
        h.settle();
        EXPECT_EQ(h.session->listing(), ScanSession::Listing::failed) << c.what;
        ASSERT_TRUE(h.session->listingError()) << c.what;
        EXPECT_EQ(h.session->listingError()->code(), c.code) << c.what;
        EXPECT_TRUE(h.session->nodes().empty()) << c.what;
        EXPECT_EQ(*h.session->currentDirectory(), url(c.folder)) << c.what;
        EXPECT_EQ(h.session->breadcrumbs(), std::vector<FileUrl>{url(dir.path())}) << c.what;
    }
}

TEST(BrowseSession, AnOlderListingArrivingLateIsDropped) {
    TempDir dir;
    dir.writeFile("A/a.txt");
    dir.writeFile("B/b.txt");
    Harness h;
    h.session->open(url(dir / "A"));
    // A's listing job is taken out of the queue by hand, B is opened and fully settled, and only
    // then does A's listing run; its late result must not replace B's rows.
    auto listA = std::move(h.executor->jobs.front());
    h.executor->jobs.pop_front();
    h.session->open(url(dir / "B"));
    h.settle();
    listA();  // A's listing finishes after B was opened
    h.settle();
    ASSERT_EQ(h.session->nodes().size(), 1u);
    EXPECT_EQ(h.session->nodes()[0].displayName(), "b.txt");
}

// Sizes and dates chosen by the test, without touching the disk.
FileEntry fakeEntry(const std::string& name, int64_t size, std::optional<Date> lastOpened = {}) {
    FileEntry e;
    e.id = FileUrl::fromPath("/fake/" + name);
    e.allocatedSize = size;
    e.dateLastOpened = lastOpened;
    return e;
}

// The lister captures the entries by value, so it keeps them after this function returns.
std::unique_ptr<Harness> listedFake(std::vector<FileEntry> entries) {
    auto h = std::make_unique<Harness>([entries](const FileUrl&) { return entries; });
    h->session->open(url("/fake"));
    h->settle();
    return h;
}

TEST(BrowseSession, OrdersAreStableAndFollowTheirKeys) {
    const Date now = Date::fromUnix(1.7e9);
    const Date lastYear = now.addingTimeInterval(-365 * 86400.0);
    const Date yesterday = now.addingTimeInterval(-86400.0);
    struct Case {
        SortOrder order;
        std::vector<FileEntry> entries;
        std::vector<std::string> expected;
    };
    // Ties keep listing order (a before c); the name order compares numbers within names by value
    // and ignores case, so file1, File2, file10.
    std::vector<Case> cases = {
        {SortOrder::sizeDescending,
         {fakeEntry("a", 5), fakeEntry("b", 9), fakeEntry("c", 5)},
         {"b", "a", "c"}},
        {SortOrder::sizeAscending,
         {fakeEntry("a", 5), fakeEntry("b", 9), fakeEntry("c", 5), fakeEntry("d", 1)},
         {"d", "a", "c", "b"}},
        {SortOrder::name,
         {fakeEntry("file10", 1), fakeEntry("File2", 1), fakeEntry("apple", 1), fakeEntry("file1", 1)},
         {"apple", "file1", "File2", "file10"}},
        {SortOrder::oldForgotten,
         {fakeEntry("small-yesterday", 1000, yesterday), fakeEntry("large-never", 200'000'000),
          fakeEntry("just-under-last-year", 104'857'599, lastYear), fakeEntry("large-last-year", 200'000'000, lastYear)},
         {"large-last-year", "large-never", "just-under-last-year", "small-yesterday"}},
        {SortOrder::oldForgotten,
         {fakeEntry("exactly-large-never", 104'857'600), fakeEntry("exactly-large-yesterday", 104'857'600, yesterday),
          fakeEntry("undated-1", 1), fakeEntry("undated-2", 2)},
         {"exactly-large-yesterday", "exactly-large-never", "undated-1", "undated-2"}},
    };
    for (const Case& c : cases) {
        auto h = listedFake(c.entries);
        h->session->setSortOrder(c.order);
        EXPECT_EQ(h->visibleNames(), c.expected) << c.order.rawValue();
    }
}

TEST(BrowseSession, FilterIgnoresCaseAndIsNotTrimmed) {
    auto harness = listedFake({fakeEntry("my-report.txt", 1), fakeEntry("photo.jpg", 2), fakeEntry("Quarterly Report.pdf", 3),
                            fakeEntry("Ünïcode.txt", 4)});
    Harness& h = *harness;
    struct Case {
        std::string filter;
        std::set<std::string> kept;
    };
    // Matching ignores case, also for accented letters, and the filter is not trimmed, so a single
    // space keeps only the name with a space in it.
    std::vector<Case> cases = {
        {"", {"my-report.txt", "photo.jpg", "Quarterly Report.pdf", "Ünïcode.txt"}},
        {"REP", {"my-report.txt", "Quarterly Report.pdf"}},
        {" ", {"Quarterly Report.pdf"}},
        {"ÜNÏ", {"Ünïcode.txt"}},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        h.session->setFilterText(c.filter);
        auto names = h.visibleNames();
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), c.kept) << "'" << c.filter << "'";
    }
    // Filtering never changes the nodes themselves.
    EXPECT_EQ(h.session->nodes().size(), 4u);
}

TEST(BrowseSession, AFolderShowsItsProgressWhileComputingAndKeepsItWhenTheTotalFails) {
    TempDir dir;
    dir.writeFile("top/slow/a.bin", std::string(8192, 'a'));
    dir.makeDir("top/slow/inner");
    dir.writeFile("top/broken/b.bin", std::string(8192, 'b'));
    dir.makeDir("top/broken/vanishing");

    std::mutex gate;
    std::condition_variable opened;
    bool release = false;
    // The reader blocks on "inner" until the test releases it, so the total of "slow" cannot
    // finish; "vanishing" throws ENOENT, so the total of "broken" fails.
    auto engine = std::make_shared<ScanEngine>([&](const FileUrl& folder) {
        if (folder.lastPathComponent() == "inner") {
            std::unique_lock lock(gate);
            opened.wait(lock, [&] { return release; });
        }
        if (folder.lastPathComponent() == "vanishing") throw FsError::posix(ENOENT, folder.path());
        return MetadataReader::entries(folder);
    });
    // A real worker thread, so progress can reach the owner while the reader is blocked.
    auto executor = std::make_shared<ThreadExecutor>();
    auto owner = std::make_shared<ManualOwner>();
    ScanSession session(engine, executor, owner);
    session.setSortOrder(SortOrder::name);
    session.open(url(dir / "top"));

    auto find = [&](const char* name) -> const ScanNode* {
        for (const ScanNode& n : session.nodes())
            if (n.displayName() == name) return &n;
        return nullptr;
    };
    // drainUntil runs owner jobs until the check holds; the first progress of "slow" stands in as
    // its shown size while it computes.
    ASSERT_TRUE(owner->drainUntil([&] { return find("slow") && find("slow")->progress(); }));
    const ScanNode* slow = find("slow");
    EXPECT_TRUE(slow->isComputing());
    EXPECT_FALSE(slow->aggregate());
    EXPECT_EQ(slow->displaySize(), slow->progress()->bytesSeen);
    EXPECT_GE(slow->displaySize(), 8192);
    {
        std::lock_guard lock(gate);
        release = true;
    }
    opened.notify_all();
    ASSERT_TRUE(owner->drainUntil([&] { return !find("slow")->isComputing() && !find("broken")->isComputing(); }));
    EXPECT_TRUE(find("slow")->aggregate());
    const ScanNode* broken = find("broken");
    // A failed total leaves no aggregate; the last progress seen stays as the shown size.
    EXPECT_FALSE(broken->aggregate());
    ASSERT_TRUE(broken->progress());
    EXPECT_EQ(broken->displaySize(), broken->progress()->bytesSeen);
    EXPECT_GE(broken->displaySize(), 8192);
}

TEST(BrowseSession, TotalsReachTheOwnerInBatchesAtMostTenTimesASecond) {
    TempDir dir;
    for (const char* f : {"one", "two", "three"}) dir.writeFile(std::string("top/") + f + "/x.bin", "x");
    auto now = std::chrono::steady_clock::time_point{} + 1h;
    // The injected clock stays fixed unless the test moves it, so the delays asked for depend only
    // on the moves below.
    Harness h({}, [&] { return now; });
    h.session->open(url(dir / "top"));
    ASSERT_TRUE(h.executor->runOne());
    ASSERT_TRUE(h.owner->runOne());
    // Cleared after the listing's publication, so only the delay asked for by the totals batch is
    // recorded.
    h.owner->delays.clear();
    h.changes.clear();
    ASSERT_TRUE(h.executor->runOne());  // all three totals, with their progress
    ASSERT_EQ(h.owner->jobs.size(), 1u);
    // The first batch goes out at once, as nothing was published before it.
    EXPECT_EQ(h.owner->delays, std::vector<std::chrono::milliseconds>{0ms});
    ASSERT_TRUE(h.owner->runOne());
    EXPECT_EQ(h.changes, std::vector<unsigned>{ScanSession::nodeSizesChanged});
    for (const char* f : {"one", "two", "three"}) EXPECT_TRUE(h.node(f).aggregate()) << f;

    // The next batch, 30 ms after the last one was published, waits out the rest of the 100 ms.
    now += 30ms;
    h.session->open(url(dir / "top"));
    h.owner->delays.clear();
    h.settle();
    // The listing's publication asks for no delay; the totals batch, 30 ms after the last
    // publication, waits the remaining 70 ms of the 100 ms interval.
    EXPECT_EQ(h.owner->delays, (std::vector<std::chrono::milliseconds>{0ms, 70ms}));
    for (const char* f : {"one", "two", "three"}) EXPECT_TRUE(h.node(f).aggregate()) << f;
}

TEST(BrowseSession, ResetCancelsTotalsAndForgetsTheCache) {
    TempDir dir;
    dir.writeFile("top/a/x.bin", "x");
    dir.writeFile("top/b/y.bin", "y");
    Harness h;
    h.session->setSortOrder(SortOrder::name);
    h.session->setFilterText("a");
    h.session->open(url(dir.path()));
    h.settle();
    h.session->open(url(dir / "top"));
    ASSERT_TRUE(h.executor->runOne());
    ASSERT_TRUE(h.owner->runOne());
    // The totals job is queued on the worker but has not run when reset is called.
    ASSERT_TRUE(h.node("a").isComputing());

    h.session->reset();
    EXPECT_TRUE(h.session->nodes().empty());
    EXPECT_FALSE(h.session->currentDirectory());
    EXPECT_TRUE(h.session->breadcrumbs().empty());
    EXPECT_EQ(h.session->listing(), ScanSession::Listing::none);
    // reset keeps the chosen sort order and filter text.
    EXPECT_EQ(h.session->sortOrder(), SortOrder::name);
    EXPECT_EQ(h.session->filterText(), "a");
    const int before = *h.engineReader.calls;
    h.settle();  // the cancelled totals job reads nothing
    EXPECT_EQ(*h.engineReader.calls, before);
    EXPECT_TRUE(h.session->nodes().empty());

    h.session->open(url(dir / "top"));
    h.settle();
    // Only totals go through the counting reader here; two more reads mean neither total came from
    // the cache.
    EXPECT_EQ(*h.engineReader.calls, before + 2);  // both totals walked again
    EXPECT_TRUE(h.node("a").aggregate());
    EXPECT_TRUE(h.node("b").aggregate());
}

TEST(BrowseSession, CachedTotalsAreWalkedAgainAfterTheCacheIsForgotten) {
    TempDir dir;
    dir.writeFile("top/a/x.bin", "x");
    Harness h;
    h.session->open(url(dir / "top"));
    h.settle();
    const int before = *h.engineReader.calls;
    h.session->reset();
    h.session->open(url(dir / "top"));
    h.settle();
    // One more read: the single subfolder was walked again rather than taken from the cache.
    EXPECT_EQ(*h.engineReader.calls, before + 1);
}

TEST(BrowseSession, GoingBack) {
    TempDir dir;
    dir.makeDir("A/B");
    Harness h;
    h.session->goBack();
    // Going back with nothing to go back to still reports a breadcrumbs change and opens no
    // folder.
    EXPECT_EQ(h.changes, std::vector<unsigned>{ScanSession::breadcrumbsChanged});
    EXPECT_FALSE(h.session->currentDirectory());

    // Both folders are opened before anything settles, so A is on the back stack even though its
    // listing never was published.
    h.session->open(url(dir / "A"));
    h.session->open(url(dir / "A/B"));
    h.settle();
    h.session->goBack();
    EXPECT_EQ(*h.session->currentDirectory(), url(dir / "A"));
    EXPECT_TRUE(h.session->breadcrumbs().empty());
    // Going back lists A afresh, through the worker, rather than reusing rows.
    EXPECT_EQ(h.session->listing(), ScanSession::Listing::loading);
    h.settle();
    EXPECT_EQ(h.session->listing(), ScanSession::Listing::listed);
}

// Back goes back through the folders of the root shown alone: once another
// root is opened (a realm beside it, inside it or around it, or a folder
// outside it) there is nothing to go back to until a folder is opened in it.
TEST(BrowseSession, BackStaysAmongTheFoldersOfTheRootShown) {
    TempDir dir;
    dir.writeFile("A/sub/a.txt", "a");
    dir.writeFile("B/b.txt", "b");
    dir.makeDir("B/child");
    dir.writeFile("O/o.txt", "o");
    dir.writeFile("O/I/i.txt", "i");
    dir.writeFile("O/I/x/deep.txt", "x");
    struct Case {
        const char* what;
        const char* first;     // a root
        const char* below;     // a folder below it, opened before the other root
        const char* second;    // the other root
        bool secondByOpen;     // opened as a folder outside the first root, not as a root
        const char* child;     // a folder below the second
    };
    // In the second case the folder being shown is reopened as a root of its own; in the third the
    // new root contains the first.
    const Case cases[] = {
        {"a realm beside it", "A", "A/sub", "B", false, "B/child"},
        {"the folder shown, as a realm inside it", "O", "O/I", "O/I", false, "O/I/x"},
        {"a realm around it", "O/I", "O/I/x", "O", false, "O/I"},
        {"a folder outside it", "A", "A/sub", "B", true, "B/child"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        h.session->openRoot(url(dir / c.first));
        h.settle();
        h.session->open(url(dir / c.below));
        h.settle();
        ASSERT_EQ(h.session->breadcrumbs(), std::vector<FileUrl>{url(dir / c.first)});
        if (c.secondByOpen)
            h.session->open(url(dir / c.second));
        else
            h.session->openRoot(url(dir / c.second));
        h.settle();
        // Opening another root, or a folder outside the first, leaves nothing to go back to.
        EXPECT_TRUE(h.session->breadcrumbs().empty());

        h.session->goBack();
        h.settle();
        ASSERT_TRUE(h.session->currentDirectory());
        EXPECT_EQ(h.session->currentDirectory()->path(), dir / c.second) << "Back left the root shown";
        EXPECT_EQ(h.session->listing(), ScanSession::Listing::listed);
        EXPECT_FALSE(h.session->nodes().empty());
        // Every node listed after going back must sit directly in the second root, not in the
        // first.
        for (const ScanNode& node : h.session->nodes())
            EXPECT_EQ(node.id().deletingLastPathComponent().standardized().path(), dir / c.second)
                << "listed " << node.id().path();

        // Within the root shown, Back works as before.
        h.session->open(url(dir / c.child));
        h.settle();
        EXPECT_EQ(h.session->breadcrumbs(), std::vector<FileUrl>{url(dir / c.second)});
        h.session->goBack();
        h.settle();
        EXPECT_EQ(h.session->currentDirectory()->path(), dir / c.second);
        EXPECT_TRUE(h.session->breadcrumbs().empty());
    }
}

TEST(BrowseSession, NamesThatAreNotUtf8AreShownReplacedAndFlagged) {
    TempDir dir;
    const std::string bad = "caf\xE9.txt";  // Latin-1 e-acute
    // Made with open rather than the helper so the name keeps its raw bytes.
    int fd = ::open((dir.path() + "/" + bad).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    dir.writeFile("café.txt");
    Harness h;
    h.session->open(url(dir.path()));
    h.settle();
    ASSERT_EQ(h.session->nodes().size(), 2u);
    // The shown name has the bad byte replaced, while the entry keeps the bytes it has on disk.
    const ScanNode& replaced = h.node("caf\xEF\xBF\xBD.txt");
    EXPECT_FALSE(replaced.hasValidName());
    EXPECT_EQ(replaced.entry().name(), bad);  // the item itself is still known by its bytes
    EXPECT_TRUE(h.node("café.txt").hasValidName());
    h.session->setSortOrder(SortOrder::name);
    h.session->setFilterText("CAF");
    // Sorting and filtering work on the shown names, so both files match.
    EXPECT_EQ(h.session->visibleNodes().size(), 2u);
}

TEST(BrowseSession, OurOwnMovesForgetTheTotalsThatCountedThem) {
    TempDir dir;
    dir.writeFile("top/a/deep/big.bin", std::string(100000, 'b'));
    dir.writeFile("top/a/deep/keep.bin", std::string(10, 'k'));
    dir.writeFile("top/other/o.bin", "o");
    Harness h;
    h.session->open(url(dir / "top/a"));
    h.settle();
    h.session->open(url(dir / "top"));
    h.settle();
    // 100,000 plus 10 bytes, counted through a/deep.
    ASSERT_EQ(h.node("a").aggregate()->logical, 100010);

    // Moved away by us; a folder elsewhere keeps its total.
    ASSERT_EQ(::unlink((dir / "top/a/deep/big.bin").c_str()), 0);
    // Invalidating the removed file forgets the cached totals of every folder above it, while
    // "other" keeps its own.
    h.session->invalidate({url(dir / "top/a/deep/big.bin")});
    const int before = *h.engineReader.calls;
    h.session->open(url(dir / "top"));
    h.settle();
    EXPECT_EQ(h.node("a").aggregate()->logical, 10);
    EXPECT_EQ(*h.engineReader.calls, before + 2);  // a and a/deep walked again, other taken from the cache

    // A moved folder's own total and the totals below it are forgotten too.
    h.session->open(url(dir / "top/a/deep"));
    h.settle();
    ASSERT_EQ(::rename((dir / "top/a/deep").c_str(), (dir / "top/other/deep").c_str()), 0);
    // The folder it left and the place it went to are both invalidated; the move back and the new
    // file happen after that, with nothing invalidated, so the count below must come from a fresh
    // walk.
    h.session->invalidate({url(dir / "top/a"), url(dir / "top/other/deep")});
    h.settle();
    ASSERT_EQ(::rename((dir / "top/other/deep").c_str(), (dir / "top/a/deep").c_str()), 0);
    dir.writeFile("top/a/deep/new.bin", std::string(500, 'n'));
    h.session->open(url(dir / "top/a"));
    h.settle();
    // 10 plus 500: the totals counted before the move were not reused.
    EXPECT_EQ(h.node("deep").aggregate()->logical, 510);
}

TEST(BrowseSession, ReloadListsTheOpenFolderAgainInPlace) {
    TempDir dir;
    dir.writeFile("R/Sub/Deep/a.bin", std::string(5000, 'a'));
    dir.writeFile("R/Sub/gone.txt", "g");
    Harness h;
    h.session->open(url(dir / "R"));
    h.settle();
    h.session->open(url(dir / "R/Sub"));
    h.settle();
    ASSERT_EQ(h.session->nodes().size(), 2u);
    const int64_t before = h.node("Deep").displaySize();

    dir.writeFile("R/Sub/Deep/b.bin", std::string(50000, 'b'));
    ASSERT_EQ(::unlink((dir / "R/Sub/gone.txt").c_str()), 0);
    // Invalidating R forgets the cached total of Deep, so the reload must walk it again.
    h.session->invalidate({url(dir / "R")});
    h.changes.clear();
    h.session->reload();
    // Until the new listing arrives the rows shown stay; nothing else moves.
    EXPECT_EQ(h.session->nodes().size(), 2u);
    EXPECT_EQ(h.session->listing(), ScanSession::Listing::loading);
    // Reload reports only the listing going to loading; rows, order and back stack are untouched
    // until the new listing arrives.
    EXPECT_EQ(h.changes, std::vector<unsigned>{ScanSession::listingChanged});
    h.settle();
    EXPECT_EQ(h.visibleNames(), std::vector<std::string>{"Deep"});
    EXPECT_GT(h.node("Deep").displaySize(), before) << "walked afresh, not taken from the cache";
    EXPECT_EQ(*h.session->currentDirectory(), url(dir / "R/Sub"));
    EXPECT_EQ(h.session->breadcrumbs(), std::vector<FileUrl>{url(dir / "R")}) << "the back stack is kept";

    // A folder gone meanwhile: its rows go with it, and it says why.
    test::removeTree(dir / "R/Sub");
    h.session->reload();
    h.settle();
    EXPECT_EQ(h.session->listing(), ScanSession::Listing::failed);
    EXPECT_TRUE(h.session->nodes().empty());
}

TEST(BrowseSession, WorkFinishingAfterTheSessionIsGoneTouchesNothing) {
    TempDir dir;
    dir.writeFile("top/a/x.bin", "x");
    Harness h;
    h.session->open(url(dir / "top"));
    ASSERT_TRUE(h.executor->runOne());
    // The session is destroyed after its listing job ran on the worker but before its publication
    // and totals run on the owner.
    h.session.reset();
    while (h.executor->runOne() || h.owner->runOne()) {
    }
    // Passing means the remaining queued jobs ran after the session was gone without failing the
    // process.
    SUCCEED();
}

TEST(BreadcrumbTrail, CrumbsRunFromTheRootToTheCurrentFolder) {
    struct Case {
        std::optional<std::string> root, current;
        std::vector<std::string> expected;
    };
    // No crumbs unless the current folder is the root or lies below it; a sibling whose name
    // merely starts with the root's name gets none. Trailing slashes, "." and ".." are resolved
    // before comparing.
    std::vector<Case> cases = {
        {std::nullopt, "/a", {}},
        {"/a", std::nullopt, {}},
        {"/r/realm", "/r/other", {}},
        {"/r/realm", "/r", {}},
        {"/r/realm", "/r/realm2/x", {}},
        {"/r/realm", "/r/realm", {"/r/realm"}},
        {"/r/realm/", "/r/realm/x/../y/./z", {"/r/realm", "/r/realm/y", "/r/realm/y/z"}},
        {"/", "/home/me", {"/", "/home", "/home/me"}},
        {"/r", "/r/a/b/c", {"/r", "/r/a", "/r/a/b", "/r/a/b/c"}},
    };
    for (const Case& c : cases) {
        auto toUrl = [](const std::optional<std::string>& p) {
            return p ? std::optional<FileUrl>(FileUrl::fromPath(*p)) : std::nullopt;
        };
        std::vector<std::string> got;
        for (const FileUrl& u : BreadcrumbTrail::crumbs(toUrl(c.root), toUrl(c.current))) got.push_back(u.path());
        EXPECT_EQ(got, c.expected) << c.root.value_or("-") << " " << c.current.value_or("-");
    }
}

// A real folder of 100,000 items: every order, a filter, and the totals of its subfolders.
TEST(BrowseSession, AHundredThousandItems) {
    TempDir dir;
    const std::string top = dir.makeDir("big");
    // Every thousandth item (100 in all) is a folder holding one file of 4096 plus i bytes; every
    // tenth other item gets ten bytes; every seventh name ends in ".log".
    for (int i = 0; i < 100'000; ++i) {
        const std::string name = "item-" + std::to_string(i) + (i % 7 == 0 ? ".log" : ".txt");
        const std::string path = top + "/" + name;
        if (i % 1000 == 0) {
            ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
            dir.writeFile("big/" + name + "/inside.bin", std::string(4096 + i, 'i'));
            continue;
        }
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        if (i % 10 == 0) {
            ASSERT_EQ(::write(fd, "some bytes", 10), 10);
        }
        ::close(fd);
    }
    // Real listing and real totals, on a worker thread.
    auto engine = std::make_shared<ScanEngine>(MetadataReader::entries);
    auto executor = std::make_shared<ThreadExecutor>();
    auto owner = std::make_shared<ManualOwner>();
    ScanSession session(engine, executor, owner);
    session.open(FileUrl::fromPath(top));
    // Waits until the listing is in and no folder is still computing.
    ASSERT_TRUE(owner->drainUntil([&] {
        if (session.listing() != ScanSession::Listing::listed) return false;
        for (const ScanNode& n : session.nodes())
            if (n.isComputing()) return false;
        return true;
    }));
    ASSERT_EQ(session.nodes().size(), 100'000u);
    size_t folders = 0;
    for (const ScanNode& n : session.nodes())
        if (n.entry().isDirectory) {
            ++folders;
            ASSERT_TRUE(n.aggregate()) << n.displayName();
            EXPECT_EQ(n.aggregate()->fileCount, 1);
        }
    EXPECT_EQ(folders, 100u);

    for (SortOrder order : SortOrder::allCases()) {
        session.setSortOrder(order);
        auto rows = session.visibleNodes();
        ASSERT_EQ(rows.size(), 100'000u) << order.rawValue();
        for (size_t i = 1; i < rows.size(); ++i) {
            const ScanNode* a = rows[i - 1];
            const ScanNode* b = rows[i];
            switch (order) {
                case SortOrder::sizeDescending:
                    ASSERT_GE(a->displaySize(), b->displaySize()) << i;
                    break;
                case SortOrder::sizeAscending:
                    ASSERT_LE(a->displaySize(), b->displaySize()) << i;
                    break;
                case SortOrder::name:
                    // Names are unique, so each row must sort strictly before the next.
                    ASSERT_LT(Text::localizedStandardCompare(a->displayName(), b->displayName()), 0) << i;
                    break;
                case SortOrder::oldForgotten:
                    // Files by the date last opened; folders have none and come after them.
                    ASSERT_EQ(!a->entry().dateLastOpened, a->entry().isDirectory) << i;
                    ASSERT_EQ(!b->entry().dateLastOpened, b->entry().isDirectory) << i;
                    if (b->entry().dateLastOpened) {
                        ASSERT_TRUE(a->entry().dateLastOpened) << i;
                        ASSERT_LE(*a->entry().dateLastOpened, *b->entry().dateLastOpened) << i;
                    }
                    break;
            }
        }
        if (order == SortOrder::name) {
            EXPECT_EQ(rows[0]->displayName(), "item-0.log");
            EXPECT_EQ(rows[1]->displayName(), "item-1.txt");
            EXPECT_EQ(rows[2]->displayName(), "item-2.txt");
            EXPECT_EQ(rows[10]->displayName(), "item-10.txt");
        }
    }
    // Matches names containing "item-99", since case is ignored.
    session.setFilterText("M-99");
    auto rows = session.visibleNodes();
    EXPECT_EQ(rows.size(), 1111u);  // 99, 990-999, 9900-9999, 99000-99999
    for (const ScanNode* n : rows) EXPECT_NE(n->displayName().find("m-99"), std::string::npos);
}

}  // namespace
}  // namespace tessik
