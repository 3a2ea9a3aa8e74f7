/*
 * Pins the stored names of every RawEnum-style enumeration and the table helpers behind them.
 * expectStoredAs checks a list of spellings against each enumeration's cases, order and default,
 * while nearMisses supplies strings one edit away that must be refused. A table of lambdas runs
 * expectStoredAs over each enumeration under its own trace. FileBadge, read through free
 * functions, and a small local table exercise rawName, caseNamed and isCaseTable directly.
 */
#include "foundation/raw_enum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "realms/realm_identity.h"
#include "review/findings_sort.h"
#include "review/patrol_cadence.h"
#include "review/review_finding.h"
#include "scan/file_entry.h"
#include "scan/file_kind.h"
#include "scan/sort_order.h"
#include "snapshots/scan_issue.h"
#include "snapshots/snapshot_delta.h"

namespace tessik::test {
namespace {

// Strings one edit away from a stored name: none of them may read as a case.
std::vector<std::string> nearMisses(std::string_view raw) {
    // raw must be non-empty, since capital[0] and raw.size() - 1 assume at least one character.
    std::string upper(raw), capital(raw);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    capital[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capital[0])));
    // The '\0' suffix catches comparisons that stop at a NUL, and dropping the last character
    // catches prefix matches.
    return {upper,
            capital,
            " " + std::string(raw),
            std::string(raw) + " ",
            std::string(raw) + '\0',
            std::string(raw) + "s",
            std::string(raw.substr(0, raw.size() - 1)),
            "\"" + std::string(raw) + "\""};
}

// Every case, in declaration order, is stored as exactly the listed name
// (these names are in files users have) and reads back as itself; a
// default-made value holds `initial`; nothing else reads as a case.
template <typename Enum>
void expectStoredAs(std::vector<std::string_view> raws, typename Enum::Value initial) {
    // count and allCases must both match the listed names, so a case added without a listed name
    // fails here.
    ASSERT_EQ(Enum::count, raws.size());
    ASSERT_EQ(Enum::allCases().size(), raws.size());
    for (size_t i = 0; i < raws.size(); ++i) {
        Enum value = Enum::allCases()[i];
        SCOPED_TRACE(std::string(raws[i]));
        // Each case's underlying value must equal its position in declaration order.
        EXPECT_EQ(static_cast<size_t>(static_cast<typename Enum::Value>(value)), i);
        EXPECT_EQ(value.rawValue(), raws[i]);
        auto back = Enum::fromRawValue(raws[i]);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, value);
        for (const auto& wrong : nearMisses(raws[i])) {
            // A near miss that is itself another listed name is skipped.
            if (std::find(raws.begin(), raws.end(), wrong) != raws.end()) continue;
            EXPECT_FALSE(Enum::fromRawValue(wrong).has_value()) << "\"" << wrong << "\"";
        }
    }
    EXPECT_EQ(Enum(), initial);
    EXPECT_FALSE(Enum::fromRawValue("").has_value());
    EXPECT_FALSE(Enum::fromRawValue("unknown").has_value());
}

// Pairs a trace name with its check, so each enumeration's template call runs inside the loop
// below.
struct EnumCase {
    const char* name;
    std::function<void()> check;
};

TEST(RawEnum, EveryEnumerationKeepsItsStoredNamesAndRefusesOthers) {
    using Identity = RealmIdentity;
    const EnumCase cases[] = {
        {"FieldShape",
         [] {
             expectStoredAs<Identity::FieldShape>({"round", "kite", "banner", "square"}, Identity::FieldShape::round);
         }},
        {"Division",
         [] {
             expectStoredAs<Identity::Division>({"plain", "halved", "striped", "chevron"}, Identity::Division::plain);
         }},
        {"Charge",
         [] {
             expectStoredAs<Identity::Charge>({"disk", "lantern", "tree", "mountain", "star", "tusk", "key", "acorn"},
                                              Identity::Charge::disk);
         }},
        {"Tincture",
         [] {
             expectStoredAs<Identity::Tincture>({"fern", "fernDark", "blue", "yellow", "red", "ink", "terracotta",
                                                 "teal", "plum", "olive", "slate", "sand"},
                                                Identity::Tincture::fern);
         }},
        {"Species",
         [] {
             expectStoredAs<Identity::Species>({"kobbin", "dragon", "fairy", "human", "wizard"},
                                               Identity::Species::kobbin);
         }},
        {"PatrolCadence",
         [] {
             expectStoredAs<PatrolCadence>({"off", "daily", "weekly", "standGuard"}, PatrolCadence::off);
         }},
        {"FindingsSort",
         [] {
             expectStoredAs<FindingsSort>({"size", "name", "reason"}, FindingsSort::size);
         }},
        {"ReviewFinding::Reason",
         [] {
             expectStoredAs<ReviewFinding::Reason>(
                 {"rapidGrowth", "duplicateDownload", "oldInstaller", "regenerableCache"},
                 ReviewFinding::Reason::rapidGrowth);
         }},
        {"SortOrder",
         [] {
             expectStoredAs<SortOrder>({"sizeDescending", "sizeAscending", "oldForgotten", "name"},
                                       SortOrder::sizeDescending);
         }},
        {"FileKind",
         [] {
             // FileKind defaults to other, its last case, not its first.
             expectStoredAs<FileKind>({"screenshot", "image", "video", "audio", "pdf", "archive", "installer",
                                       "document", "application", "folder", "other"},
                                      FileKind::other);
         }},
        {"ScanIssue::Reason",
         [] {
             // ScanIssue::Reason defaults to unreadable, its second case.
             expectStoredAs<ScanIssue::Reason>({"permissionDenied", "unreadable", "disappeared", "differentFilesystem"},
                                               ScanIssue::Reason::unreadable);
         }},
        {"SnapshotDelta::Change",
         [] {
             // new_ needs its underscore because new is a C++ keyword, yet its stored name is
             // plain "new".
             expectStoredAs<SnapshotDelta::Change>({"new", "grown", "shrunk", "removed"}, SnapshotDelta::Change::new_);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.check();
    }
}

TEST(RawEnum, FileBadgesKeepTheirStoredNames) {
    // FileBadge is read through the free functions rawValue and fileBadgeFromRawValue, and only
    // its names and near misses are checked, not its order or default.
    const std::pair<FileBadge, std::string_view> badges[] = {{FileBadge::sparse, "sparse"},
                                                             {FileBadge::cloned, "cloned"},
                                                             {FileBadge::evicted, "evicted"},
                                                             {FileBadge::regenerable, "regenerable"},
                                                             {FileBadge::restricted, "restricted"}};
    for (const auto& [badge, raw] : badges) {
        SCOPED_TRACE(std::string(raw));
        EXPECT_EQ(rawValue(badge), raw);
        EXPECT_EQ(fileBadgeFromRawValue(raw), badge);
        for (const auto& wrong : nearMisses(raw)) EXPECT_FALSE(fileBadgeFromRawValue(wrong).has_value()) << wrong;
    }
    EXPECT_FALSE(fileBadgeFromRawValue("").has_value());
}

enum Colour : uint8_t { red, green };
// A well-formed table lists cases in value order with distinct names.
constexpr RawCase<Colour> colours[] = {{red, "red"}, {green, "green"}};

TEST(RawEnum, LookupOutsideTheTableGivesNothing) {
    // A value outside the table gives empty text, and an unknown name gives nullopt.
    EXPECT_EQ(rawName(colours, static_cast<Colour>(7)), "");
    EXPECT_EQ(caseNamed(colours, "blue"), std::nullopt);
    // Out of order or named twice: not a table RawEnum accepts.
    constexpr RawCase<Colour> swapped[] = {{green, "green"}, {red, "red"}};
    constexpr RawCase<Colour> twice[] = {{red, "red"}, {green, "red"}};
    // isCaseTable is constexpr, so a malformed table can be rejected at compile time.
    static_assert(isCaseTable(colours));
    static_assert(!isCaseTable(swapped));
    static_assert(!isCaseTable(twice));
    // A table out of order still answers by value.
    EXPECT_EQ(rawName(swapped, red), "red");
}

}  // namespace
}  // namespace tessik::test
