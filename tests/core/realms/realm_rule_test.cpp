/*
 * Tests RealmRules: folderOverrides collapses a rule list into one destination folder per file
 * kind, and encode and decode round-trip rules through JSON while refusing malformed input.
 */
#include <gtest/gtest.h>

#include "realms/realm_rule.h"

using namespace tessik;

namespace {
// Each rule gets a fresh random id; applyAfterPatrol defaults to true.
RealmRule rule(FileKind::Value kind, std::string folder, bool after = true) {
    return RealmRule{Uuid::random(), kind, std::move(folder), after};
}
}  // namespace

// A later rule for the same kind replaces an earlier one, and neither an empty folder name nor a
// false applyAfterPatrol drops a rule from the map.
TEST(RealmRules, FolderOverrides) {
    EXPECT_TRUE(RealmRules::folderOverrides({}).empty());
    auto o = RealmRules::folderOverrides({rule(FileKind::screenshot, "Shots"), rule(FileKind::screenshot, "Captures"),
                                          rule(FileKind::pdf, "", false)});
    EXPECT_EQ(o, (std::map<FileKind::Value, std::string>{{FileKind::screenshot, "Captures"}, {FileKind::pdf, ""}}));
    std::vector<RealmRule> many;
    for (int i = 0; i < 20; ++i) many.push_back(rule(FileKind::image, "Images " + std::to_string(i)));
    many.push_back(rule(FileKind::video, "Videos"));
    // With twenty image rules first, only the image entry remains and it holds the last name; the
    // twenty-first rule, for video, adds nothing.
    o = RealmRules::folderOverrides(many);
    EXPECT_EQ(o.size(), 1u);
    EXPECT_EQ(o[FileKind::image], "Images 19");
}

TEST(RealmRules, JsonRoundTripAndStrictDecoding) {
    std::vector<RealmRule> rules = {rule(FileKind::installer, "Old/Installers \"x\"", false), rule(FileKind::image, "Pics")};
    std::string text = RealmRules::encode(rules);
    // The encoding keeps the key order id, kind, destinationFolderName, applyAfterPatrol, and it
    // escapes both the quotes and the slash.
    EXPECT_EQ(text, "[{\"id\":\"" + rules[0].id.uuidString() +
                        "\",\"kind\":\"installer\",\"destinationFolderName\":\"Old\\/Installers \\\"x\\\"\","
                        "\"applyAfterPatrol\":false},{\"id\":\"" + rules[1].id.uuidString() +
                        "\",\"kind\":\"image\",\"destinationFolderName\":\"Pics\",\"applyAfterPatrol\":true}]");
    EXPECT_EQ(RealmRules::decode(text), rules);
    // A fixed uppercase UUID lets the bodies be written as plain text; the with helper wraps a
    // body into a one-rule array after the id.
    const char* id = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    auto with = [&](const std::string& body) { return "[{\"id\":\"" + std::string(id) + "\"" + body + "}]"; };
    EXPECT_EQ(RealmRules::decode(with(",\"kind\":\"pdf\",\"destinationFolderName\":\"P\",\"applyAfterPatrol\":true,\"x\":1"))
                  .size(),
              1u);
    // Numbers that once crashed the reader, in a key it ignores.
    EXPECT_EQ(RealmRules::decode(with(",\"kind\":\"pdf\",\"destinationFolderName\":\"P\",\"applyAfterPatrol\":true,"
                                      "\"x\":[0e305,0." + std::string(350, '0') + "1]"))
                  .size(),
              1u);
    // Each of these is refused: a missing applyAfterPatrol, a number too large for a double, an
    // uppercase kind, a numeric folder name, a top-level object instead of an array, an array
    // holding a number, and an id that is not a UUID.
    for (const std::string& bad : {with(",\"kind\":\"pdf\",\"destinationFolderName\":\"P\""),
                                   with(",\"kind\":\"pdf\",\"destinationFolderName\":\"P\",\"applyAfterPatrol\":true,"
                                        "\"x\":1" + std::string(400, '0')),
                                   with(",\"kind\":\"PDF\",\"destinationFolderName\":\"P\",\"applyAfterPatrol\":true"),
                                   with(",\"kind\":\"pdf\",\"destinationFolderName\":3,\"applyAfterPatrol\":true"),
                                   std::string("{}"), std::string("[1]"),
                                   std::string("[{\"id\":\"x\",\"kind\":\"pdf\",\"destinationFolderName\":\"P\","
                                               "\"applyAfterPatrol\":true}]")})
        EXPECT_THROW(RealmRules::decode(bad), json::DecodeError) << bad;
}
