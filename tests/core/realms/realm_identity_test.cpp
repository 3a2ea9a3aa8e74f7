/*
 * Pins how RealmIdentity turns a path into a shield, and how it names and serialises the parts of
 * that shield. Derivation is checked against fixed expected identities and over many generated
 * paths. The case lists are checked against their raw-value strings. JSON is checked against an
 * exact encoding and against a set of inputs the strict decoder must refuse.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "foundation/json.h"
#include "realms/realm_identity.h"

using tessik::RealmIdentity;
using Shape = RealmIdentity::FieldShape;
using Division = RealmIdentity::Division;
using Tincture = RealmIdentity::Tincture;
using Charge = RealmIdentity::Charge;
using Species = RealmIdentity::Species;

namespace {

// Comparing the JSON encodings makes a mismatch print as readable field names rather than as an
// opaque object.
std::string describe(const RealmIdentity& i) { return i.jsonEncoded(); }

}  // namespace

// Paths are taken byte for byte as given: the empty path, "/", and "/home/u" with and without a
// trailing slash each get their own shield, as does a path holding bytes above 0x7f.
TEST(RealmIdentity, DerivesTheKnownShields) {
    struct Case {
        std::string path;
        RealmIdentity identity;
    } cases[] = {
        {"", {Shape::square, Division::plain, Tincture::blue, Tincture::ink, Charge::tree, Species::wizard}},
        {"/", {Shape::banner, Division::striped, Tincture::fernDark, Tincture::ink, Charge::tree, Species::human}},
        {"/home/u",
         {Shape::banner, Division::plain, Tincture::terracotta, Tincture::fernDark, Charge::mountain, Species::human}},
        {"/home/u/", {Shape::square, Division::chevron, Tincture::fern, Tincture::yellow, Charge::acorn, Species::wizard}},
        {"/Users/a/Projects",
         {Shape::round, Division::plain, Tincture::blue, Tincture::fernDark, Charge::disk, Species::fairy}},
        {"/home/\xc3\xbc/Fotos",
         {Shape::kite, Division::chevron, Tincture::yellow, Tincture::fernDark, Charge::disk, Species::dragon}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(RealmIdentity::derived(c.path)), describe(c.identity)) << "path \"" << c.path << "\"";
        // The path constructor must agree with derived(), and equality is also checked directly,
        // not only through the encoding.
        EXPECT_EQ(RealmIdentity(c.path), c.identity) << "path \"" << c.path << "\"";
    }
}

// Over 3000 generated paths, a derived identity never uses the same tincture for primary and
// secondary, and each case of every enumeration shows up at least once.
TEST(RealmIdentity, DerivedTincturesAlwaysDifferAndCoverEveryCase) {
    std::set<int> shapes, divisions, charges, primaries, secondaries, species;
    for (int i = 0; i < 3000; ++i) {
        RealmIdentity identity = RealmIdentity::derived("/home/u/realm" + std::to_string(i));
        ASSERT_NE(identity.primary, identity.secondary) << i;
        shapes.insert(identity.shape);
        divisions.insert(identity.division);
        charges.insert(identity.charge);
        primaries.insert(identity.primary);
        secondaries.insert(identity.secondary);
        species.insert(identity.species);
    }
    // The sets hold the cases as ints, so each size is compared with that enumeration's count of
    // cases.
    EXPECT_EQ(shapes.size(), Shape::count);
    EXPECT_EQ(divisions.size(), Division::count);
    EXPECT_EQ(charges.size(), Charge::count);
    EXPECT_EQ(primaries.size(), Tincture::count);
    EXPECT_EQ(secondaries.size(), Tincture::count);
    EXPECT_EQ(species.size(), Species::count);
}

// allCases() must list the cases in this order with these exact raw names; fromRawValue matches
// exactly and rejects other letter case, surrounding spaces, a newline and the empty string.
TEST(RealmIdentity, CaseListsAndNames) {
    auto names = [](const auto& cases) {
        std::string joined;
        for (auto c : cases) joined += std::string(c.rawValue()) + " ";
        return joined;
    };
    EXPECT_EQ(names(Shape::allCases()), "round kite banner square ");
    EXPECT_EQ(names(Division::allCases()), "plain halved striped chevron ");
    EXPECT_EQ(names(Charge::allCases()), "disk lantern tree mountain star tusk key acorn ");
    EXPECT_EQ(names(Tincture::allCases()),
              "fern fernDark blue yellow red ink terracotta teal plum olive slate sand ");
    EXPECT_EQ(names(Species::allCases()), "kobbin dragon fairy human wizard ");

    EXPECT_EQ(Tincture::fromRawValue("fernDark"), Tincture::fernDark);
    for (const char* bad : {"FernDark", "ferndark", "fernDark ", " fern", "", "fern\n"})
        EXPECT_FALSE(Tincture::fromRawValue(bad).has_value()) << bad;
    for (auto c : Species::allCases()) EXPECT_EQ(Species::fromRawValue(c.rawValue()), c);
}

TEST(RealmIdentity, JsonRoundTripsAndDecodesStrictly) {
    // Explicit construction may repeat a tincture, unlike derivation; the encoding has a fixed key
    // order and no whitespace.
    RealmIdentity identity(Shape::kite, Division::halved, Tincture::plum, Tincture::plum, Charge::key, Species::kobbin);
    const std::string text = identity.jsonEncoded();
    EXPECT_EQ(text,
              R"({"shape":"kite","division":"halved","primary":"plum","secondary":"plum","charge":"key","species":"kobbin"})");
    EXPECT_EQ(RealmIdentity::fromJson(text), identity);

    // Any key order; extra keys are ignored.
    EXPECT_EQ(RealmIdentity::fromJson(
                  R"({"species":"kobbin","charge":"key","extra":[1],"secondary":"plum","primary":"plum","division":"halved","shape":"kite"})"),
              identity);

    // Numbers that once crashed the reader, in keys it ignores.
    EXPECT_EQ(RealmIdentity::fromJson(R"({"x":[0e305,0.)" + std::string(350, '0') +
                                      R"(1],"species":"kobbin","charge":"key","secondary":"plum","primary":"plum","division":"halved","shape":"kite"})"),
              identity);
    // An exponent too large for a double is refused even in an ignored key, while the tiny and
    // very long numbers above still decode.
    EXPECT_THROW(RealmIdentity::fromJson(
                     R"({"x":1e999,"species":"kobbin","charge":"key","secondary":"plum","primary":"plum","division":"halved","shape":"kite"})"),
                 tessik::json::DecodeError);

    // Each of these is refused: a missing key, wrong letter case, null, a number where a name is
    // due, an array at the top level, and truncated text.
    const char* bad[] = {
        R"({"shape":"kite","division":"halved","primary":"plum","secondary":"plum","charge":"key"})",
        R"({"shape":"Kite","division":"halved","primary":"plum","secondary":"plum","charge":"key","species":"kobbin"})",
        R"({"shape":"kite","division":"halved","primary":"plum","secondary":"plum","charge":"key","species":null})",
        R"({"shape":"kite","division":"halved","primary":3,"secondary":"plum","charge":"key","species":"kobbin"})",
        R"(["kite"])",
        R"({"shape":"kite")",
    };
    for (const char* text : bad) EXPECT_THROW(RealmIdentity::fromJson(text), tessik::json::DecodeError) << text;
}
