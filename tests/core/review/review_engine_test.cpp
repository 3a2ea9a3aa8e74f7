/*
 * Tests ReviewEngine::findings, which turns snapshot entries and size deltas into findings for
 * four reasons: rapid growth, browser-style duplicate downloads, old installers and regenerable
 * caches. Table tests pin the edges of each rule, and a seeded random test checks cache selection
 * against a plain walk written from the rule. The last tests check that each item keeps one
 * finding, the output order, and that ids and urls depend only on the root and the relative path.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "foundation/text.h"
#include "review/review_engine.h"

using namespace tessik;
using Reason = ReviewFinding::Reason;

namespace {

// Finding urls are this root joined with the entry's relative path.
const FileUrl root = FileUrl::fromPath("/home/me", true);
// A fixed clock keeps the installer age cases repeatable.
const Date now = Date::fromUnix(1'800'000'000);

// A plain non-directory entry, of kind other unless given, with no modification date unless given.
SnapshotEntry file(std::string path, int64_t size, FileKind kind = FileKind::other,
                   std::optional<Date> modified = std::nullopt) {
    return {std::move(path), size, modified, kind, false};
}
SnapshotEntry folder(std::string path, int64_t size) { return {std::move(path), size, std::nullopt, FileKind::folder, true}; }
// The change kind comes from the two sizes: before 0 means new, after 0 means removed, and
// otherwise a larger after means grown, else shrunk. For example, (10, 11) is grown.
SnapshotDelta delta(std::string path, int64_t before, int64_t after) {
    auto change = before == 0 ? SnapshotDelta::Change::new_
                  : after == 0 ? SnapshotDelta::Change::removed
                  : after > before ? SnapshotDelta::Change::grown
                                   : SnapshotDelta::Change::shrunk;
    return {std::move(path), change, before, after};
}

std::vector<std::string> ids(const std::vector<ReviewFinding>& findings) {
    std::vector<std::string> out;
    for (const auto& f : findings) out.push_back(f.id);
    return out;
}

// Keeps one reason's ids and sorts them, so the tables don't depend on the engine's output order.
std::vector<std::string> idsOf(Reason reason, const std::vector<ReviewFinding>& findings) {
    std::vector<std::string> out;
    for (const auto& f : findings)
        if (f.reason == reason) out.push_back(f.id);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// The raw names come out in allCases order. Matching is case-sensitive, and an empty name is
// rejected.
TEST(ReviewFindingReason, RawValuesRoundTripAndRejectOthers) {
    std::vector<std::string> names;
    for (auto r : Reason::allCases()) {
        names.emplace_back(r.rawValue());
        EXPECT_EQ(Reason::fromRawValue(r.rawValue()), r);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"rapidGrowth", "duplicateDownload", "oldInstaller", "regenerableCache"}));
    EXPECT_FALSE(Reason::fromRawValue("RapidGrowth"));
    EXPECT_FALSE(Reason::fromRawValue(""));
}

// Without a matching entry, even a five-billion-byte delta yields no finding.
TEST(ReviewEngine, NoEntriesGiveNothingWhateverTheDeltas) {
    EXPECT_TRUE(ReviewEngine::findings(root, {}, {delta("a", 0, 5'000'000'000)}, now).empty());
}

// Growth counts only for grown or new deltas whose path is an existing non-folder entry. Removed,
// shrunk, folder and unknown paths add nothing to the total. In the fifth-named case the total is
// 200, so a and c hold 10% and 9.5% and are dropped, while b and d hold 40% and 40.5%. A gain of
// one billion bytes qualifies even at about 10% of the total, but one byte less does not.
TEST(ReviewEngine, RapidGrowthTable) {
    struct Case {
        const char* name;
        std::vector<SnapshotEntry> entries;
        std::vector<SnapshotDelta> deltas;
        std::vector<std::string> expected;  // sorted ids
    } cases[] = {
        {"first patrol has no growth", {file("a", 5'000'000'000)}, {}, {}},
        {"one file takes all the growth, even one byte", {file("a", 11)}, {delta("a", 10, 11)}, {"rapidGrowth:a"}},
        {"a billion bytes qualifies at any share",
         {file("big", 2'000'000'000), file("huge", 9'000'000'000)},
         {delta("huge", 1, 9'000'000'000), delta("big", 1'000'000'000, 2'000'000'000)},
         {"rapidGrowth:big", "rapidGrowth:huge"}},
        {"one byte short of a billion needs its share",
         {file("big", 1'999'999'999), file("huge", 9'000'000'000)},
         {delta("huge", 1, 9'000'000'000), delta("big", 1'000'000'000, 1'999'999'999)},
         {"rapidGrowth:huge"}},
        {"share of exactly a fifth qualifies, less does not",
         {file("a", 20), file("b", 80), file("c", 19), file("d", 81)},
         {delta("a", 0, 20), delta("b", 0, 80), delta("c", 0, 19), delta("d", 0, 81)},
         {"rapidGrowth:b", "rapidGrowth:d"}},
        {"folders, new folders and unknown paths add nothing to the total",
         {file("f", 10), folder("d", 1000), folder("n", 500)},
         {delta("d", 0, 1000), delta("n", 0, 500), delta("ghost", 0, 100000), delta("f", 9, 10)},
         {"rapidGrowth:f"}},
        {"shrinking and removed files add nothing",
         {file("f", 10), file("s", 1)},
         {delta("s", 100000, 1), delta("gone", 100000, 0), delta("f", 9, 10)},
         {"rapidGrowth:f"}},
        {"a new file counts its whole size",
         {file("new", 300), file("old", 1000)},
         {delta("old", 0, 1000), delta("new", 0, 300)},
         {"rapidGrowth:new", "rapidGrowth:old"}},
    };
    for (const auto& c : cases) {
        auto f = ReviewEngine::findings(root, c.entries, c.deltas, now);
        EXPECT_EQ(idsOf(Reason::rapidGrowth, f), c.expected) << c.name;
    }
}

// The delta is 3,500,000 minus 1,000,000, which gives 2,500,000 bytes, shown as 2.5 MB.
TEST(ReviewEngine, RapidGrowthFindingCarriesItsEvidence) {
    auto f = ReviewEngine::findings(root, {file("Movies/clip.mov", 3'500'000)}, {delta("Movies/clip.mov", 1'000'000, 3'500'000)}, now);
    ASSERT_EQ(f.size(), 1u);
    ReviewFinding expected{"rapidGrowth:Movies/clip.mov",
                           FileUrl::fromPath("/home/me/Movies/clip.mov"),
                           3'500'000,
                           2'500'000,
                           Reason::rapidGrowth,
                           "This item grew by 2.5 MB since the previous patrol.",
                           0.9};
    EXPECT_EQ(f[0], expected);
}

// A copy is named stem + " (N)" with ASCII digits placed before its last extension, beside a
// same-size plain sibling in the same folder. Neither may be a folder. Only one suffix is
// stripped, so photo (1) (1).jpg matches photo (1).jpg and not photo.jpg. A leading dot is not an
// extension, and report (1). matches report but not report.. Zero-size files still match.
TEST(ReviewEngine, DuplicateDownloadTable) {
    struct Case {
        std::vector<SnapshotEntry> entries;
        std::vector<std::string> expected;
    } cases[] = {
        {{file("d/report.pdf", 4096), file("d/report (1).pdf", 4096)}, {"duplicateDownload:d/report (1).pdf"}},
        {{file("report.pdf", 4096), file("report (1).pdf", 4096)}, {"duplicateDownload:report (1).pdf"}},
        {{file("d/report.pdf", 4096), file("d/report (1).pdf", 8192)}, {}},
        {{file("e/report.pdf", 4096), file("d/report (1).pdf", 4096)}, {}},
        {{folder("d/report.pdf", 4096), file("d/report (1).pdf", 4096)}, {}},
        {{file("d/report.pdf", 4096), folder("d/report (1).pdf", 4096)}, {}},
        {{file("notes", 10), file("notes (3)", 10)}, {"duplicateDownload:notes (3)"}},
        {{file("photo (1).jpg", 7), file("photo (1) (1).jpg", 7)}, {"duplicateDownload:photo (1) (1).jpg"}},
        {{file("photo.jpg", 7), file("photo (1) (1).jpg", 7)}, {}},
        {{file("archive.tar.gz", 7), file("archive (2).tar.gz", 7)}, {}},
        {{file("file.txt", 7), file("file(1).txt", 7)}, {}},
        {{file("file.txt", 7), file("file (one).txt", 7)}, {}},
        {{file("file.txt", 7), file("file ().txt", 7)}, {}},
        {{file("file.txt", 7), file("file (1)x.txt", 7)}, {}},
        {{file("file.txt", 7), file("file (١).txt", 7)}, {}},  // Arabic-Indic digit is not [0-9]
        {{file(".bashrc", 7), file(".bashrc (2)", 7)}, {"duplicateDownload:.bashrc (2)"}},
        {{file("report.", 7), file("report (1).", 7)}, {}},
        {{file("report", 7), file("report (1).", 7)}, {"duplicateDownload:report (1)."}},
        {{file("a.txt", 0), file("a (12).txt", 0), file("a (13).txt", 1)}, {"duplicateDownload:a (12).txt"}},
    };
    for (const auto& c : cases) {
        auto f = ReviewEngine::findings(root, c.entries, {}, now);
        // The last entry names each case in failure output.
        EXPECT_EQ(idsOf(Reason::duplicateDownload, f), c.expected) << c.entries.back().relativePath();
    }
}

// The explanation names the plain sibling's file name. A duplicate carries no byte delta.
TEST(ReviewEngine, DuplicateDownloadNamesThePlainSibling) {
    auto f = ReviewEngine::findings(root, {file("Downloads/report.pdf", 4096), file("Downloads/report (1).pdf", 4096)}, {}, now);
    ASSERT_EQ(f.size(), 1u);
    ReviewFinding expected{"duplicateDownload:Downloads/report (1).pdf",
                           FileUrl::fromPath("/home/me/Downloads/report (1).pdf"),
                           4096,
                           std::nullopt,
                           Reason::duplicateDownload,
                           "A same-size sibling named report.pdf exists beside this browser-style duplicate.",
                           0.95};
    EXPECT_EQ(f[0], expected);
}

// The index matches on path and size together, so a size of 6 does not pair with a copy of size 5.
// A negative size is stored and found as given.
TEST(ReviewEngine, DuplicateTestOfOneFileAgainstAnIndex) {
    ReviewEngine::SameSizeIndex index;
    EXPECT_TRUE(index.empty());
    auto copy = file("x/a (2).txt", 5);
    EXPECT_FALSE(ReviewEngine::duplicateDownloadFinding(copy, index, root));
    index.add("x/a.txt", 6);
    EXPECT_FALSE(ReviewEngine::duplicateDownloadFinding(copy, index, root));
    index.add("x/a.txt", 5);
    auto f = ReviewEngine::duplicateDownloadFinding(copy, index, root);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->id, "duplicateDownload:x/a (2).txt");
    index.add("x/b.txt", -3);
    EXPECT_TRUE(index.contains("x/b.txt", -3));
    EXPECT_FALSE(index.contains("x/b.txt", 3));
}

// 2,592,000 s is 30 days. A dated, non-directory installer qualifies at exactly 30 days but not
// one second newer. An undated entry, an archive or a directory never qualifies.
TEST(ReviewEngine, OldInstallerTable) {
    const double age = 2'592'000;
    struct Case {
        SnapshotEntry entry;
        bool expected;
    } cases[] = {
        {file("a.dmg", 1, FileKind::installer, now.addingTimeInterval(-age)), true},
        {file("a.dmg", 1, FileKind::installer, now.addingTimeInterval(-age + 1)), false},
        {file("a.dmg", 1, FileKind::installer, now.addingTimeInterval(-10 * age)), true},
        {file("a.dmg", 1, FileKind::installer, std::nullopt), false},
        {file("a.dmg", 1, FileKind::archive, now.addingTimeInterval(-10 * age)), false},
        {SnapshotEntry{"a.pkg", 1, now.addingTimeInterval(-10 * age), FileKind::installer, true}, false},
    };
    for (const auto& c : cases) {
        auto f = ReviewEngine::findings(root, {c.entry}, {}, now);
        EXPECT_EQ(!idsOf(Reason::oldInstaller, f).empty(), c.expected) << c.entry.relativePath() << " " << c.entry.kind.rawValue();
    }
    auto f = ReviewEngine::findings(root, {cases[0].entry}, {}, now);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].explanation, "This installer has not changed in more than 30 days. Review it if the app is already installed.");
    EXPECT_EQ(f[0].confidence, 0.85);
    EXPECT_FALSE(f[0].byteDelta);
}

// Library/Caches, .cache and DerivedData yield their children but not the folder itself, while
// .gradle/caches yields itself. node_modules and .build count as whole components below the root.
// Only the outermost candidate is kept. Backslashes count as separators for matching but not for
// nesting, so both tools paths are kept.
TEST(ReviewEngine, CacheLocationsOutermostOnly) {
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        std::vector<std::string> expected;  // kept, sorted
    } cases[] = {
        {"gradle caches itself, nothing inside",
         {".gradle", ".gradle/caches", ".gradle/caches/x", ".gradle/caches/x/y", ".gradle/cachesX"},
         {".gradle/caches"}},
        {"children of Library/Caches, not the folder",
         {"Library", "Library/Caches", "Library/Caches/a", "Library/Caches/a/b", "Library/Caches/b"},
         {"Library/Caches/a", "Library/Caches/b"}},
        {"children of .cache, not the folder",
         {".cache", ".cache/pip", ".cache/pip/wheels", ".cache/thumb.db", "x/.cache/pip"},
         {".cache/pip", ".cache/thumb.db"}},
        {"derived data", {"Library/Developer/Xcode/DerivedData", "Library/Developer/Xcode/DerivedData/App-1"},
         {"Library/Developer/Xcode/DerivedData/App-1"}},
        {"anchored at the root only", {"x/Library/Caches/a", "x/.gradle/caches"}, {}},
        {"nested node_modules suppressed",
         {"app", "app/node_modules", "app/node_modules/x", "app/node_modules/x/node_modules", "app/node_modules_old"},
         {"app/node_modules"}},
        {"a realm-root node_modules is not a candidate, deeper ones are",
         {"node_modules", "node_modules/pkg", "node_modules/pkg/node_modules", "node_modules/pkg/node_modules/q"},
         {"node_modules/pkg/node_modules"}},
        {".build folders", {".build", "p/.build", "p/.build/debug", "p/.builder", "p/x.build"}, {"p/.build"}},
        {"backslashes separate for the test only", {"tools\\node_modules\\x", "tools\\node_modules"}, {"tools\\node_modules", "tools\\node_modules\\x"}},
    };
    for (const auto& c : cases) {
        std::vector<SnapshotEntry> entries;
        // Every path becomes a folder of size 10, with no deltas, so only the cache rule can fire.
        for (const auto& p : c.paths) entries.push_back(folder(p, 10));
        auto f = ReviewEngine::findings(root, entries, {}, now);
        std::vector<std::string> expected;
        for (const auto& p : c.expected) expected.push_back("regenerableCache:" + p);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(idsOf(Reason::regenerableCache, f), expected) << c.name;
    }
}

// The outermost-only step against its plain definition: sort by depth then
// path, keep a candidate unless a kept one is a "/"-prefix of it.
TEST(ReviewEngine, CacheOutermostMatchesThePlainWalkOnGeneratedTrees) {
    // The empty part and the backslashed parts make generated paths with empty or backslash-joined
    // components.
    const char* parts[] = {"a", "node_modules", ".build", "B10", "b9", "", "x\\node_modules",
                           "Library", "Caches", ".cache", ".gradle", "caches", "Library\\Caches"};
    const int partCount = 13;
    // The fixed seed makes each round repeatable, so a failing round number can be rerun.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> paths;
        int count = 1 + int(rng() % 60);
        for (int i = 0; i < count; ++i) {
            std::string p;
            int depth = 1 + int(rng() % 5);
            for (int d = 0; d < depth; ++d) p += (d ? "/" : "") + std::string(parts[rng() % partCount]);
            // Paths with an empty first or last component are skipped. Empty inner components such
            // as a//b remain.
            if (p.empty() || p.back() == '/' || p.front() == '/') continue;
            // Each path is kept once.
            if (std::find(paths.begin(), paths.end(), p) == paths.end()) paths.push_back(p);
        }
        std::vector<SnapshotEntry> entries;
        // Entries are plain files here, and the rule is expected to match them as it matches
        // folders.
        for (const auto& p : paths) entries.push_back(file(p, 1));
        auto f = ReviewEngine::findings(root, entries, {}, now);

        // Plain walk, written straight from the rule.
        auto isCandidate = [](std::string p) {
            std::replace(p.begin(), p.end(), '\\', '/');
            auto ends = [&](const std::string& s) { return p.size() >= s.size() && p.compare(p.size() - s.size(), s.size(), s) == 0; };
            auto starts = [&](const std::string& s) { return p.rfind(s, 0) == 0; };
            return starts("Library/Caches/") || starts("Library/Developer/Xcode/DerivedData/") || starts(".cache/") ||
                   p == ".gradle/caches" || starts(".gradle/caches/") ||
                   p.find("/node_modules/") != std::string::npos || ends("/node_modules") ||
                   p.find("/.build/") != std::string::npos || ends("/.build");
        };
        // Counts non-empty components, so a//b has depth 2.
        auto depthOf = [](const std::string& p) {
            size_t n = 0;
            size_t i = 0;
            while (i < p.size()) {
                size_t j = p.find('/', i);
                if (j == std::string::npos) j = p.size();
                if (j > i) ++n;
                i = j + 1;
            }
            return n;
        };
        std::vector<std::string> candidates;
        for (const auto& p : paths)
            if (isCandidate(p)) candidates.push_back(p);
        // Within one depth, paths are ordered by localized comparison. Kept sets can differ only
        // in which of two equal-depth paths is met first, but prefix tests across the same depth
        // never match.
        std::stable_sort(candidates.begin(), candidates.end(), [&](const std::string& a, const std::string& b) {
            if (depthOf(a) != depthOf(b)) return depthOf(a) < depthOf(b);
            return Text::localizedStandardCompare(a, b) < 0;
        });
        std::vector<std::string> kept;
        for (const auto& c : candidates) {
            bool inside = false;
            // Nesting is tested with a literal "/" prefix, so a backslash-joined path is never
            // inside a kept one.
            for (const auto& k : kept) inside = inside || c.rfind(k + "/", 0) == 0;
            if (!inside) kept.push_back(c);
        }
        std::vector<std::string> expected;
        for (const auto& k : kept) expected.push_back("regenerableCache:" + k);
        std::sort(expected.begin(), expected.end());
        auto got = idsOf(Reason::regenerableCache, f);
        EXPECT_EQ(got, expected) << "round " << round;
    }
}

TEST(ReviewEngine, MergeKeepsTheStrongestReasonPerItem) {
    const Date old = now.addingTimeInterval(-100 * 86400.0);
    std::vector<SnapshotEntry> entries = {
        file("Setup.dmg", 50, FileKind::installer, old),
        file("Setup (1).dmg", 50, FileKind::installer, old),
        file("log.txt", 300),
        file("log (1).txt", 300),
        folder("p", 1000),
        folder("p/node_modules", 900),
        file("p/node_modules/x.js", 40),
        file("p/node_modules/x (1).js", 40),
        file("p/node_modules/big.bin", 600),
    };
    std::vector<SnapshotDelta> deltas = {delta("log (1).txt", 0, 300), delta("p/node_modules/big.bin", 0, 600)};
    auto f = ReviewEngine::findings(root, entries, deltas, now);
    EXPECT_EQ(ids(f), (std::vector<std::string>{
                          "regenerableCache:p/node_modules",
                          "rapidGrowth:p/node_modules/big.bin",
                          "duplicateDownload:log (1).txt",
                          "duplicateDownload:Setup (1).dmg",
                          "oldInstaller:Setup.dmg",
                          "duplicateDownload:p/node_modules/x (1).js",
                      }));
}

// The 500-byte cache comes first. At 100 bytes the 0.95 duplicate precedes the 0.85 installers.
// The installers are ordered by localized compare, so File2 comes before file10. The 5-byte
// duplicate comes last.
TEST(ReviewEngine, OrderIsSizeThenConfidenceThenPath) {
    const Date old = now.addingTimeInterval(-100 * 86400.0);
    std::vector<SnapshotEntry> entries = {
        file("file10.dmg", 100, FileKind::installer, old),
        file("File2.dmg", 100, FileKind::installer, old),
        file("a.txt", 100),
        file("a (1).txt", 100),
        folder("w", 500),
        folder("w/node_modules", 500),
        file("z.txt", 5),
        file("z (1).txt", 5),
    };
    auto f = ReviewEngine::findings(root, entries, {}, now);
    EXPECT_EQ(ids(f), (std::vector<std::string>{"regenerableCache:w/node_modules", "duplicateDownload:a (1).txt",
                                                "oldInstaller:File2.dmg", "oldInstaller:file10.dmg",
                                                "duplicateDownload:z (1).txt"}));
}

// A different now gives equal findings. At root "/" the url has a single slash, and the id stays
// the same because it uses only the relative path.
TEST(ReviewEngine, IdsAndUrlsRepeatAcrossCallsAndRoots) {
    std::vector<SnapshotEntry> entries = {file("a.txt", 3), file("a (1).txt", 3)};
    auto first = ReviewEngine::findings(root, entries, {}, now);
    auto second = ReviewEngine::findings(root, entries, {}, now.addingTimeInterval(5000));
    EXPECT_EQ(first, second);
    auto atSlash = ReviewEngine::findings(FileUrl::fromPath("/", true), entries, {}, now);
    ASSERT_EQ(atSlash.size(), 1u);
    EXPECT_EQ(atSlash[0].url.path(), "/a (1).txt");
    EXPECT_EQ(atSlash[0].id, first[0].id);
}

// A for both file and folder, and a (1) twice, still give one duplicate and one growth finding,
// with no repeats.
TEST(ReviewEngine, RepeatedPathsDoNotBreakIt) {
    std::vector<SnapshotEntry> entries = {file("a", 5), folder("a", 9), file("a (1)", 5), file("a (1)", 5)};
    auto f = ReviewEngine::findings(root, entries, {delta("a", 0, 5)}, now);
    EXPECT_EQ(ids(f), (std::vector<std::string>{"duplicateDownload:a (1)", "rapidGrowth:a"}));
}
