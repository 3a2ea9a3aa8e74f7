/*
 * Checks three things: FindingsSort raw values, FindingsPresenter's filtering and sorting, and
 * FindingsSelection. present returns findings and order returns indices into the input, and the
 * two must agree. FindingsSelection keeps ticked ids apart from any particular list and reads a
 * FileIdentity through an injected reader when a finding object is ticked. It sums bytes only for
 * ticked findings found in the list it is given, counts nested paths once, and saturates at
 * INT64_MAX.
 */
#include "review/findings_presenter.h"
#include "review/findings_selection.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tessik {
namespace {

using Reason = ReviewFinding::Reason;

// Ids are the reason's raw value, a colon and the path, so the expected lists read as labels;
// every file lives under "/realm/".
ReviewFinding finding(Reason reason, const std::string& path, int64_t size) {
    ReviewFinding f;
    f.reason = reason;
    f.url = FileUrl::fromPath("/realm/" + path);
    f.id = std::string(reason.rawValue()) + ":" + path;
    f.allocatedSize = size;
    f.confidence = 0.9;
    return f;
}

std::vector<std::string> ids(const std::vector<ReviewFinding>& findings) {
    std::vector<std::string> out;
    for (const auto& f : findings) out.push_back(f.id);
    return out;
}

TEST(FindingsSort, RawValuesAreTheCaseNames) {
    std::vector<std::string_view> raws;
    for (FindingsSort s : FindingsSort::allCases()) {
        raws.push_back(s.rawValue());
        // Each raw value must map back to its own case.
        EXPECT_EQ(FindingsSort::fromRawValue(s.rawValue()), s);
    }
    EXPECT_EQ(raws, (std::vector<std::string_view>{"size", "name", "reason"}));
    // fromRawValue is case-sensitive and rejects the empty string and near misses.
    for (const char* other : {"Size", "", "reasons"}) EXPECT_FALSE(FindingsSort::fromRawValue(other)) << other;
}

TEST(FindingsPresenter, FiltersAndOrders) {
    const std::vector<ReviewFinding> input = {
        finding(Reason::oldInstaller, "old.dmg", 50),
        finding(Reason::duplicateDownload, "dl/c.zip", 10),
        finding(Reason::rapidGrowth, "grow/B.zip", 30),
        finding(Reason::regenerableCache, "p/node_modules", 30),
        finding(Reason::duplicateDownload, "dl/a.zip", 20),
        finding(Reason::rapidGrowth, "x/b.zip", 5),
    };
    struct Case {
        FindingsSort sort;
        std::optional<Reason> reason;
        std::vector<std::string> expected;
    };
    // Name order ignores case (a, B, b, c), and case-only ties stay stable. Reason order puts
    // rapidGrowth first, then duplicateDownload, oldInstaller and regenerableCache.
    std::vector<Case> cases = {
        // Equal sizes keep their input order.
        {FindingsSort::size, std::nullopt,
         {"oldInstaller:old.dmg", "rapidGrowth:grow/B.zip", "regenerableCache:p/node_modules",
          "duplicateDownload:dl/a.zip", "duplicateDownload:dl/c.zip", "rapidGrowth:x/b.zip"}},
        // a before B before c; B.zip and b.zip differ only in case and keep their input order.
        {FindingsSort::name, std::nullopt,
         {"duplicateDownload:dl/a.zip", "rapidGrowth:grow/B.zip", "rapidGrowth:x/b.zip", "duplicateDownload:dl/c.zip",
          "regenerableCache:p/node_modules", "oldInstaller:old.dmg"}},
        // By reason in declaration order, larger first within one: duplicates 20 then 10,
        // after every growth finding and before every old installer.
        {FindingsSort::reason, std::nullopt,
         {"rapidGrowth:grow/B.zip", "rapidGrowth:x/b.zip", "duplicateDownload:dl/a.zip", "duplicateDownload:dl/c.zip",
          "oldInstaller:old.dmg", "regenerableCache:p/node_modules"}},
        {FindingsSort::size, Reason::duplicateDownload, {"duplicateDownload:dl/a.zip", "duplicateDownload:dl/c.zip"}},
        {FindingsSort::name, Reason::rapidGrowth, {"rapidGrowth:grow/B.zip", "rapidGrowth:x/b.zip"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ids(FindingsPresenter::present(input, c.sort, c.reason)), c.expected) << c.sort.rawValue();
        // The positions name the same findings in the same order.
        std::vector<std::string> byPosition;
        // order returns positions into input, and reading the ids through them must give the same
        // sequence as present.
        for (size_t i : FindingsPresenter::order(input, c.sort, c.reason)) byPosition.push_back(input[i].id);
        EXPECT_EQ(byPosition, c.expected) << c.sort.rawValue();
    }

    // Case-only ties keep input order in the other direction too.
    const std::vector<ReviewFinding> swapped = {finding(Reason::rapidGrowth, "x/b.zip", 5),
                                                finding(Reason::rapidGrowth, "grow/B.zip", 30)};
    // With the input reversed, the case-only tie still follows input order, so the sort is stable
    // rather than following a case rule.
    EXPECT_EQ(ids(FindingsPresenter::present(swapped, FindingsSort::name)),
              (std::vector<std::string>{"rapidGrowth:x/b.zip", "rapidGrowth:grow/B.zip"}));

    // A reason nothing has gives nothing, under every order.
    const std::vector<ReviewFinding> noCaches(input.begin(), input.begin() + 3);
    for (FindingsSort sort : FindingsSort::allCases())
        EXPECT_TRUE(FindingsPresenter::present(noCaches, sort, Reason::regenerableCache).empty()) << sort.rawValue();
}

// Records which items had their identity read.
struct FakeIdentities {
    // Since the log sits behind a shared_ptr, every copy of this functor appends to the same
    // vector, whether the selection keeps this object or a copy of it.
    std::shared_ptr<std::vector<std::string>> reads = std::make_shared<std::vector<std::string>>();
    std::optional<FileIdentity> operator()(const FileUrl& url) const {
        reads->push_back(url.path());
        // A path ending in "gone" stands for an unreadable item. Any other item gets an identity
        // whose inode is the hash of its path, which the identity test checks.
        if (url.lastPathComponent() == "gone") return std::nullopt;
        return FileIdentity{7, std::hash<std::string>()(url.path()), FileIdentity::Kind::file};
    }
};

TEST(FindingsSelection, TicksByIdAndCountsOnlyListedFindings) {
    FakeIdentities reader;
    FindingsSelection selection(reader);
    const auto a = finding(Reason::oldInstaller, "a.dmg", 100);
    const auto b = finding(Reason::duplicateDownload, "b.zip", 40);
    const auto c = finding(Reason::duplicateDownload, "c.zip", 2);
    const std::vector<ReviewFinding> list = {a, b, c};

    EXPECT_EQ(selection.selectedBytes(list), 0);
    // An id that no listed finding has can still be ticked, but it adds no bytes and no findings;
    // toggling it a second time unticks it.
    selection.toggle("nothing:listed");
    EXPECT_EQ(selection.selectedBytes(list), 0);
    EXPECT_TRUE(selection.selectedFindings(list).empty());
    selection.toggle("nothing:listed");
    EXPECT_TRUE(selection.ids().empty());

    // selectAll with a reason ticks only that reason's findings in the list, and nothing here has
    // rapidGrowth.
    selection.selectAll(Reason::rapidGrowth, list);
    EXPECT_TRUE(selection.ids().empty());
    selection.toggle("elsewhere:x");
    // Ticks b and c and keeps the earlier tick on "elsewhere:x".
    selection.selectAll(Reason::duplicateDownload, list);
    EXPECT_EQ(selection.ids(), (std::unordered_set<std::string>{"elsewhere:x", b.id, c.id}));
    EXPECT_EQ(ids(selection.selectedFindings(list)), (std::vector<std::string>{b.id, c.id}));
    // The total is b's 40 plus c's 2 bytes.
    EXPECT_EQ(selection.selectedBytes(list), 42);

    // b leaves the list (moved to the Trash): no longer counted, still ticked.
    const std::vector<ReviewFinding> after = {a, c};
    // Once b leaves the list it stops counting, yet its tick stays, so it counts again when a
    // later list holds its id.
    EXPECT_EQ(ids(selection.selectedFindings(after)), std::vector<std::string>{c.id});
    EXPECT_EQ(selection.selectedBytes(after), 2);
    EXPECT_TRUE(selection.ids().count(b.id));
    // A later list with the same id has it ticked again.
    EXPECT_EQ(selection.selectedBytes(list), 42);

    selection.selectAll(list);
    // Ticking all adds a, giving a, b, c and "elsewhere:x"; the total becomes 100 + 40 + 2.
    EXPECT_EQ(selection.ids().size(), 4u);
    EXPECT_EQ(selection.selectedBytes(list), 142);
    selection.clear();
    EXPECT_TRUE(selection.ids().empty());
    // clear drops the stored identities along with the ids.
    EXPECT_FALSE(selection.identity(a.id));
}

TEST(FindingsSelection, KeepsTheIdentityReadWhenTheBoxWasTicked) {
    FakeIdentities reader;
    FindingsSelection selection(reader);
    const auto a = finding(Reason::oldInstaller, "a.dmg", 100);
    const auto gone = finding(Reason::oldInstaller, "gone", 1);
    const auto b = finding(Reason::oldInstaller, "b.dmg", 3);

    // Ticking a finding object reads its identity right away through the reader.
    selection.toggle(a);
    ASSERT_TRUE(selection.identity(a.id));
    EXPECT_EQ(selection.identity(a.id)->inode, std::hash<std::string>()("/realm/a.dmg"));
    // The read fails for "gone", but the item is ticked anyway, with no identity stored.
    selection.toggle(gone);
    EXPECT_TRUE(selection.ids().count(gone.id));
    EXPECT_FALSE(selection.identity(gone.id));
    // Select all reads only what it newly ticks; what was ticked keeps its first reading.
    reader.reads->clear();
    selection.selectAll({a, gone, b});
    // a and gone were already ticked, so only b is read. gone is not read again, even though its
    // first read failed.
    EXPECT_EQ(*reader.reads, std::vector<std::string>{"/realm/b.dmg"});
    // Unticking forgets the identity; ticking again reads it anew.
    selection.toggle(a);
    EXPECT_FALSE(selection.identity(a.id));
    // Toggling by id alone ticks the item without reading an identity.
    selection.toggle(a.id);
    EXPECT_TRUE(selection.ids().count(a.id));
    EXPECT_FALSE(selection.identity(a.id));
}

// Without a reader, the selection reads real file identities, checked against FileIdentity::read
// on an actual temporary file.
TEST(FindingsSelection, ReadsRealIdentitiesByDefault) {
    test::TempDir dir;
    const std::string path = dir.writeFile("setup.dmg", "installer");
    ReviewFinding f;
    f.id = "oldInstaller:setup.dmg";
    f.url = FileUrl::fromPath(path);
    FindingsSelection selection;
    selection.toggle(f);
    EXPECT_EQ(selection.identity(f.id), FileIdentity::read(f.url));
    // This check stops the comparison above from passing with both sides empty.
    ASSERT_TRUE(selection.identity(f.id));
}

TEST(FindingsSelection, NestedFindingsCountOnceAndSumsNeverWrap) {
    struct Case {
        const char* what;
        std::vector<ReviewFinding> ticked;
        int64_t expected;
    };
    // Two of these add up to INT64_MAX + 1, which a plain int64_t sum would overflow.
    const int64_t big = INT64_MAX / 2 + 1;
    std::vector<Case> cases = {
        {"folder and a file inside it",
         {finding(Reason::regenerableCache, "p/cache", 1000), finding(Reason::rapidGrowth, "p/cache/blob", 200)},
         1000},
        {"file inside, folder ticked later in the list",
         {finding(Reason::rapidGrowth, "p/cache/deep/blob", 200), finding(Reason::regenerableCache, "p/cache", 1000)},
         1000},
        {"only the inner file", {finding(Reason::rapidGrowth, "p/cache/blob", 200)}, 200},
        {"a sibling whose name starts the same",
         {finding(Reason::regenerableCache, "p/cache", 1000), finding(Reason::rapidGrowth, "p/cache2", 7)},
         1007},
        {"sums past the largest count",
         {finding(Reason::rapidGrowth, "x", big), finding(Reason::rapidGrowth, "y", big)},
         INT64_MAX},
    };
    for (const Case& c : cases) {
        FindingsSelection selection(FakeIdentities{});
        selection.selectAll(c.ticked);
        EXPECT_EQ(selection.selectedBytes(c.ticked), c.expected) << c.what;
        // Nesting only affects the byte count; every ticked finding is still returned.
        EXPECT_EQ(selection.selectedFindings(c.ticked).size(), c.ticked.size()) << c.what;
    }
}

}  // namespace
}  // namespace tessik
