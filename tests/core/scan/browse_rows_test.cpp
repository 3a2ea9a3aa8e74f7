#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

#include "foundation/text.h"
#include "scan/scan_session.h"
#include "scan/visible_order.h"
#include "support/manual_queues.h"
#include "support/temp_dir.h"

namespace tessik {
namespace {

using test::ManualExecutor;
using test::ManualOwner;
using test::TempDir;
using test::ThreadExecutor;

FileEntry entry(const std::string& path, int64_t size, bool isDirectory = false, std::optional<Date> opened = {}) {
    FileEntry e;
    e.id = FileUrl::fromPath(path, isDirectory);
    e.isDirectory = isDirectory;
    e.allocatedSize = size;
    e.logicalSize = size;
    e.dateLastOpened = opened;
    return e;
}

// What the table shows of a node's size.
auto sizeState(const ScanNode& node) {
    return std::make_tuple(node.displaySize(), node.isComputing(), node.aggregate(), node.progress());
}

// The order the rows must have, made from scratch by a stable sort.
std::vector<uint32_t> expectedOrder(const ScanSession& session) {
    auto nodes = session.nodes();
    std::vector<uint32_t> rows;
    for (uint32_t i = 0; i < nodes.size(); ++i)
        if (session.filterText().empty() ||
            Text::localizedCaseInsensitiveContains(nodes[i].displayName(), session.filterText()))
            rows.push_back(i);
    auto large = [&](uint32_t i) { return nodes[i].displaySize() >= ScanSession::largeNodeBytes; };
    auto opened = [&](uint32_t i) { return nodes[i].entry().dateLastOpened; };
    switch (session.sortOrder()) {
        case SortOrder::sizeDescending:
            std::stable_sort(rows.begin(), rows.end(),
                             [&](uint32_t a, uint32_t b) { return nodes[a].displaySize() > nodes[b].displaySize(); });
            break;
        case SortOrder::sizeAscending:
            std::stable_sort(rows.begin(), rows.end(),
                             [&](uint32_t a, uint32_t b) { return nodes[a].displaySize() < nodes[b].displaySize(); });
            break;
        case SortOrder::oldForgotten: {
            auto byDate = [&](uint32_t a, uint32_t b) { return opened(a) && (!opened(b) || *opened(a) < *opened(b)); };
            std::vector<uint32_t> big, rest;
            for (uint32_t i : rows) (large(i) ? big : rest).push_back(i);
            std::stable_sort(big.begin(), big.end(), byDate);
            std::stable_sort(rest.begin(), rest.end(), byDate);
            rows = big;
            rows.insert(rows.end(), rest.begin(), rest.end());
            break;
        }
        case SortOrder::name:
            std::stable_sort(rows.begin(), rows.end(), [&](uint32_t a, uint32_t b) {
                return Text::localizedStandardCompare(nodes[a].displayName(), nodes[b].displayName()) < 0;
            });
            break;
    }
    return rows;
}

// A hand-made folder of 100,000 rows, 2,000 of them real subfolders whose
// totals (one file each, as the engine's reader says) arrive on a worker in
// batches of 100; the worker waits at the start of each batch until the test
// has published the one before. After each batch the reported rows must be
// exactly the rows whose shown size, progress or computing flag changed, at
// their new places, and the kept order must be the one a fresh sort gives.
TEST(BrowseRows, TotalsArrivingInBatchesReportExactlyTheRowsThatChanged) {
    constexpr uint32_t rowCount = 100'000, folderCount = 2'000, perBatch = 100;
    TempDir dir;
    const Date now = Date::fromUnix(1.7e9);
    std::vector<FileEntry> listing;
    std::map<std::string, int64_t> folderBytes;
    for (uint32_t i = 0; i < rowCount; ++i) {
        std::optional<Date> opened;
        if (i % 3) opened = now.addingTimeInterval(-double((i * 7919) % 100'000));
        if (i % (rowCount / folderCount) == 7) {
            std::string path = dir.makeDir("f" + std::to_string(i));
            // Both sides of the large-row mark, some ties, some at the files' sizes.
            folderBytes[path] = int64_t((i * 104'729) % 7) * 40'000'000 + (i % 2 ? 4096 : 0);
            listing.push_back(entry(path, 0, true, opened));
        } else {
            listing.push_back(entry(dir / ("file" + std::to_string(i)), int64_t((i * 2'654'435'761u) % 300) * 1'000'000, false, opened));
        }
    }
    const ScanEngine::Volume volume = ScanEngine::volume(dir.path(), false);

    struct Case {
        SortOrder order;
        std::string filter;
    } cases[] = {{SortOrder::sizeDescending, ""}, {SortOrder::sizeAscending, "7"}, {SortOrder::oldForgotten, ""},
                 {SortOrder::name, "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.order.rawValue()) + " '" + c.filter + "'");
        std::mutex mutex;
        std::condition_variable turn;
        uint32_t listed = 0, allowed = perBatch;
        bool waiting = false, finished = false;
        auto engine = std::make_shared<ScanEngine>([&](const FileUrl& folder) {
            std::unique_lock lock(mutex);
            // A batch begins only once the test has let it; by then every
            // total of the batch before has been handed to the session.
            if (listed == allowed) {
                waiting = true;
                turn.notify_all();
                turn.wait(lock, [&] { return listed < allowed; });
                waiting = false;
            }
            ++listed;
            FileEntry file = entry(folder.path() + "/inside", folderBytes.at(folder.path()));
            file.deviceID = volume.device;
            file.mountID = volume.mountID;
            return std::vector<FileEntry>{file};
        });
        auto executor = std::make_shared<ThreadExecutor>();
        // However the case ends, the worker is let go before it is joined.
        struct OpenGate {
            std::mutex& mutex;
            std::condition_variable& turn;
            uint32_t& allowed;
            ~OpenGate() {
                std::lock_guard lock(mutex);
                allowed = UINT32_MAX;
                turn.notify_all();
            }
        } openGate{mutex, turn, allowed};
        auto owner = std::make_shared<ManualOwner>();
        ScanSession session(engine, executor, owner, [&](const FileUrl&) { return listing; });
        std::vector<ScanSession::Changes> reports;
        session.addObserver([&](const ScanSession::Changes& change) { reports.push_back(change); });
        session.setSortOrder(c.order);
        session.setFilterText(c.filter);
        session.open(FileUrl::fromPath(dir.path(), true));
        ASSERT_TRUE(owner->drainUntil([&] { return session.listing() == ScanSession::Listing::listed; }));
        ASSERT_EQ(session.nodes().size(), rowCount);
        ASSERT_EQ(std::vector<uint32_t>(session.visibleOrder().begin(), session.visibleOrder().end()),
                  expectedOrder(session));
        // Runs after the totals: the worker takes its jobs in order.
        executor->post([&] {
            std::lock_guard lock(mutex);
            finished = true;
            turn.notify_all();
        });

        size_t batches = 0, reportedRows = 0, reorderings = 0;
        for (uint32_t done = 0; done < folderCount; done += perBatch) {
            {
                std::unique_lock lock(mutex);
                turn.wait(lock, [&] { return finished || (waiting && listed == done + perBatch); });
            }
            std::vector<decltype(sizeState(session.nodes()[0]))> before;
            for (const ScanNode& node : session.nodes()) before.push_back(sizeState(node));
            std::vector<uint32_t> orderBefore(session.visibleOrder().begin(), session.visibleOrder().end());
            reports.clear();
            while (owner->runOne()) {
            }
            ASSERT_EQ(reports.size(), 1u) << done;
            const ScanSession::Changes& report = reports[0];
            EXPECT_EQ(report.fields, unsigned(ScanSession::nodeSizesChanged));

            std::vector<uint32_t> order(session.visibleOrder().begin(), session.visibleOrder().end());
            ASSERT_EQ(order, expectedOrder(session)) << done;
            EXPECT_EQ(report.orderChanged, order != orderBefore) << done;
            if (c.order == SortOrder::name) {
                EXPECT_FALSE(report.orderChanged);
            }
            std::vector<int64_t> rowOf(rowCount, -1);
            for (size_t row = 0; row < order.size(); ++row) rowOf[order[row]] = int64_t(row);
            std::vector<uint32_t> changedRows;
            for (uint32_t i = 0; i < rowCount; ++i) {
                ASSERT_EQ(session.rowOfNode(i), rowOf[i] < 0 ? std::nullopt : std::optional<size_t>(rowOf[i])) << i;
                if (sizeState(session.nodes()[i]) != before[i] && rowOf[i] >= 0)
                    changedRows.push_back(static_cast<uint32_t>(rowOf[i]));
            }
            std::sort(changedRows.begin(), changedRows.end());
            EXPECT_EQ(report.rows, changedRows) << done;
            for (uint32_t row : report.rows) EXPECT_TRUE(session.visibleNode(row).entry().isDirectory);
            ++batches;
            reportedRows += report.rows.size();
            reorderings += report.orderChanged;
            std::lock_guard lock(mutex);
            allowed += perBatch;
            turn.notify_all();
        }
        EXPECT_EQ(batches, folderCount / perBatch);
        EXPECT_GT(reportedRows, 0u);
        if (c.order != SortOrder::name) {
            EXPECT_GT(reorderings, 0u);
        }
        for (const ScanNode& node : session.nodes()) {
            if (node.entry().isDirectory) {
                EXPECT_EQ(node.displaySize(), folderBytes.at(node.id().path()));
            }
        }
    }
}

// Observers the screens add: each is told, several at once, and one removed
// while being told is not called again.
TEST(BrowseRows, SeveralObserversAreToldOfOrderAndFilterChanges) {
    auto executor = std::make_shared<ManualExecutor>();
    auto owner = std::make_shared<ManualOwner>();
    std::vector<FileEntry> listing = {entry("/fake/b", 9), entry("/fake/a", 5), entry("/fake/c", 1)};
    ScanSession session(std::make_shared<ScanEngine>(ScanEngine::Reader{}), executor, owner,
                        [&](const FileUrl&) { return listing; });
    std::vector<std::pair<char, ScanSession::Changes>> seen;
    ScanSession::ObserverId footer = 0;
    session.addObserver([&](const ScanSession::Changes& c) { seen.emplace_back('t', c); });
    footer = session.addObserver([&](const ScanSession::Changes& c) {
        seen.emplace_back('f', c);
        if (c.fields & ScanSession::filterTextChanged) session.removeObserver(footer);
    });
    session.open(FileUrl::fromPath("/fake", true));
    while (executor->runOne() || owner->runOne()) {
    }
    auto names = [&] {
        std::string out;
        for (uint32_t row = 0; row < session.visibleCount(); ++row) out += session.visibleNode(row).displayName();
        return out;
    };
    EXPECT_EQ(names(), "bac");

    struct Step {
        std::function<void()> act;
        unsigned field;
        bool orderChanged;
        std::string names;
        size_t observers;
    } steps[] = {
        {[&] { session.setSortOrder(SortOrder::sizeDescending); }, ScanSession::sortOrderChanged, false, "bac", 2},
        {[&] { session.setSortOrder(SortOrder::name); }, ScanSession::sortOrderChanged, true, "abc", 2},
        {[&] { session.setSortOrder(SortOrder::sizeAscending); }, ScanSession::sortOrderChanged, true, "cab", 2},
        {[&] { session.setFilterText("A"); }, ScanSession::filterTextChanged, true, "a", 2},
        {[&] { session.setFilterText("a"); }, ScanSession::filterTextChanged, false, "a", 1},
    };
    for (auto& step : steps) {
        seen.clear();
        step.act();
        EXPECT_EQ(names(), step.names);
        ASSERT_EQ(seen.size(), step.observers) << step.names;
        EXPECT_EQ(seen[0].first, 't');
        for (auto& [who, change] : seen) {
            EXPECT_EQ(change.fields, step.field);
            EXPECT_EQ(change.orderChanged, step.orderChanged) << step.names;
            EXPECT_TRUE(change.rows.empty());
        }
    }
    EXPECT_EQ(session.rowOfNode(1), 0u);
    EXPECT_FALSE(session.rowOfNode(0));
    EXPECT_FALSE(session.rowOfNode(7));
}

// The name order is made once with each listing; every later filter and order
// must still give what a fresh sort gives, and a new listing of as many items
// must not be shown in the name order of the one before.
TEST(BrowseRows, TheNameOrderKeptWithTheListingFollowsFiltersOrdersAndNewListings) {
    auto executor = std::make_shared<ManualExecutor>();
    auto owner = std::make_shared<ManualOwner>();
    std::map<std::string, std::vector<FileEntry>> listings = {
        {"/one", {entry("/one/file10", 3), entry("/one/File2", 9), entry("/one/apple", 3), entry("/one/file1", 0),
                  entry("/one/Zebra", 7), entry("/one/b\xff", 1), entry("/one/2 dirs", 0, true)}},
        {"/two", {entry("/two/z", 1), entry("/two/y", 2), entry("/two/x", 3), entry("/two/w", 4), entry("/two/v", 5),
                  entry("/two/u", 6), entry("/two/t", 7)}},
    };
    ScanSession session(std::make_shared<ScanEngine>(ScanEngine::Reader{}), executor, owner,
                        [&](const FileUrl& folder) { return listings.at(folder.path()); });
    const auto openListed = [&](const std::string& path) {
        session.open(FileUrl::fromPath(path, true));
        while (executor->runOne() || owner->runOne()) {
        }
        ASSERT_EQ(session.listing(), ScanSession::Listing::listed);
    };
    struct Step {
        std::string folder;  // opened first when not empty
        SortOrder order;
        std::string filter;
    } steps[] = {
        {"/one", SortOrder::name, ""},        {"", SortOrder::name, "FILE"},         {"", SortOrder::sizeDescending, "FILE"},
        {"", SortOrder::name, "1"},           {"", SortOrder::name, ""},             {"", SortOrder::sizeAscending, ""},
        {"", SortOrder::name, "nothing"},     {"", SortOrder::name, ""},             {"/two", SortOrder::name, ""},
        {"", SortOrder::sizeAscending, ""},   {"", SortOrder::name, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.folder + " " + std::string(step.order.rawValue()) + " '" + step.filter + "'");
        if (!step.folder.empty()) openListed(step.folder);
        session.setSortOrder(step.order);
        session.setFilterText(step.filter);
        EXPECT_EQ(std::vector<uint32_t>(session.visibleOrder().begin(), session.visibleOrder().end()),
                  expectedOrder(session));
    }
}

// A listing's rows are put in order by the worker that lists them, under the
// order and filter in use when the listing began; either changed before the
// rows arrive, the rows must still come out as a fresh sort gives them.
TEST(BrowseRows, TheOrderMadeWithTheListingIsUsedOnlyIfNothingChangedMeanwhile) {
    const std::vector<FileEntry> listing = {entry("/one/file10", 3), entry("/one/File2", 9), entry("/one/apple", 3),
                                            entry("/one/file1", 0),  entry("/one/Zebra", 7), entry("/one/2 dirs", 0, true)};
    struct Case {
        SortOrder atStart, atArrival;
        std::string filterAtStart, filterAtArrival;
    } cases[] = {
        {SortOrder::sizeDescending, SortOrder::sizeDescending, "", ""},
        {SortOrder::sizeDescending, SortOrder::sizeAscending, "", ""},
        {SortOrder::sizeDescending, SortOrder::name, "", ""},
        {SortOrder::name, SortOrder::sizeDescending, "", ""},
        {SortOrder::name, SortOrder::name, "file", "file"},
        {SortOrder::name, SortOrder::name, "file", "1"},
        {SortOrder::sizeAscending, SortOrder::sizeAscending, "", "e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.atStart.rawValue()) + " '" + c.filterAtStart + "' -> " +
                     std::string(c.atArrival.rawValue()) + " '" + c.filterAtArrival + "'");
        auto executor = std::make_shared<ManualExecutor>();
        auto owner = std::make_shared<ManualOwner>();
        ScanSession session(std::make_shared<ScanEngine>(ScanEngine::Reader{}), executor, owner,
                            [&](const FileUrl&) { return listing; });
        session.setSortOrder(c.atStart);
        session.setFilterText(c.filterAtStart);
        session.open(FileUrl::fromPath("/one", true));
        ASSERT_TRUE(executor->runOne());  // listed and ordered on the worker
        session.setSortOrder(c.atArrival);
        session.setFilterText(c.filterAtArrival);
        while (owner->runOne()) {
        }
        ASSERT_EQ(session.listing(), ScanSession::Listing::listed);
        EXPECT_EQ(std::vector<uint32_t>(session.visibleOrder().begin(), session.visibleOrder().end()),
                  expectedOrder(session));
    }
}

// The size order is a radix sort: it must agree with a plain stable sort for
// every kind of key (ties, zeros, sizes past 32 bits, a negative one that a
// corrupt listing could give) and both ways, small lists and large.
TEST(BrowseRows, SortingBySizeAgreesWithAStableSort) {
    std::vector<std::vector<int64_t>> sizeSets = {
        {},
        {7},
        {5, 9, 5, 1},
        {0, 0, 0, 0},
        {int64_t(1) << 40, 3, int64_t(1) << 40, INT64_MAX, 0, -1, INT64_MIN, 4096},
    };
    // Large lists: mostly empty files, a few sizes in every byte range, many ties.
    for (const size_t n : {64u, 1000u, 100'000u}) {
        std::vector<int64_t> sizes(n);
        uint64_t state = 88172645463325252ull;
        for (int64_t& size : sizes) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            size = state % 4 == 0 ? 0 : int64_t(state >> (20 + state % 40));
            if (state % 97 == 0) size = 4096;
        }
        sizeSets.push_back(std::move(sizes));
    }
    for (const std::vector<int64_t>& sizes : sizeSets) {
        for (const bool descending : {true, false}) {
            SCOPED_TRACE(std::to_string(sizes.size()) + (descending ? " descending" : " ascending"));
            // Every other row, in listing order, as a filter would leave them.
            std::vector<uint32_t> rows;
            for (uint32_t i = 0; i < sizes.size(); i += sizes.size() > 8 ? 2 : 1) rows.push_back(i);
            std::vector<uint32_t> expected = rows;
            std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
                return descending ? sizes[a] > sizes[b] : sizes[a] < sizes[b];
            });
            VisibleOrder::sortBySize(rows, sizes, descending);
            EXPECT_EQ(rows, expected);
        }
    }
}

}  // namespace
}  // namespace tessik
