/*
 * Checks the user-facing text from FindingCopy. explanation first matches the last path component
 * exactly and case-sensitively against known tool folders, and otherwise falls back to one
 * sentence per finding reason. confidenceNote picks between two notes by comparing the confidence
 * against 0.8.
 */
#include "review/finding_copy.h"

#include <gtest/gtest.h>

#include <set>

namespace tessik {
namespace {

using Reason = ReviewFinding::Reason;

const std::string cacheSentence =
    "A cache or build folder the Kobbin recognises. Whatever made it will rebuild what it needs next time it runs "
    "\u2014 clearing it just costs a little time on the next launch.";
const std::string growthSentence =
    "This grew fast between patrols. On its own that's not a problem \u2014 just worth a look while it's fresh in mind.";
const std::string duplicateSentence =
    "Two files in the same folder, matching in size down to the byte, with near-identical names. That's what a "
    "duplicate download looks like.";
const std::string installerSentence =
    "A disk image or installer nobody's touched in over 30 days. The app it installed is already on your computer "
    "\u2014 the installer's done its job.";
const std::string nodeModulesSentence =
    "Created by `npm install` or `yarn` \u2014 holds this project's downloaded JavaScript dependencies, and `npm "
    "install` rebuilds it from `package.json` any time it's missing.";
const std::string buildSentence =
    "Created by a build tool such as Gradle, Xcode, or Make \u2014 holds this project's compiled output, and the next "
    "build regenerates it from source.";
const std::string gitSentence =
    "This is the project's Git repository \u2014 every commit, branch, and piece of history lives here, not just a "
    "cache. Unlike the others on this list, deleting it doesn't rebuild automatically: the history goes with it.";
const std::string toxSentence =
    "Created by tox \u2014 holds isolated Python test environments for this project, and running `tox` again rebuilds "
    "them from `tox.ini`.";

TEST(FindingCopy, ExplanationsByNameThenReason) {
    struct Case {
        Reason reason;
        const char* path;
        const std::string& expected;
    };
    // A known folder name wins over the reason, as with the growth and installer findings named
    // build. Variants in case or with a leading dot ("Build", "NODE_MODULES", ".build") fall back
    // to the reason. A bare "node_modules" without slashes still matches, and "/" falls back.
    const std::vector<Case> cases = {
        {Reason::regenerableCache, "/Users/me/project/node_modules", nodeModulesSentence},
        {Reason::rapidGrowth, "/r/app/build", buildSentence},
        {Reason::oldInstaller, "/r/build", buildSentence},
        {Reason::regenerableCache, "/r/repo/.git", gitSentence},
        {Reason::regenerableCache, "/r/py/.tox", toxSentence},
        {Reason::regenerableCache, "/r/app/Build", cacheSentence},
        {Reason::regenerableCache, "/r/app/NODE_MODULES", cacheSentence},
        {Reason::regenerableCache, "/r/Library/Caches/SomeApp", cacheSentence},
        {Reason::regenerableCache, "/r/app/.build", cacheSentence},
        {Reason::rapidGrowth, "/r/videos/raw.mov", growthSentence},
        {Reason::duplicateDownload, "/r/Downloads/report (1).pdf", duplicateSentence},
        {Reason::oldInstaller, "/r/Downloads/Setup.dmg", installerSentence},
        {Reason::rapidGrowth, "/", growthSentence},
        {Reason::rapidGrowth, "node_modules", nodeModulesSentence},
    };
    for (const Case& c : cases) EXPECT_EQ(FindingCopy::explanation(c.reason, c.path), c.expected) << c.path;
}

TEST(FindingCopy, EveryKnownFolderHasItsOwnSentence) {
    std::set<std::string> sentences;
    for (const char* name : {"node_modules", ".venv", "venv", "Pods", "DerivedData", ".git", "__pycache__", "target",
                             "build", "dist", ".next", "vendor", ".gradle", ".cargo", ".tox"}) {
        // The reason is rapidGrowth throughout, so any text other than growthSentence must come
        // from the folder name.
        const std::string& sentence = FindingCopy::explanation(Reason::rapidGrowth, std::string("/r/") + name);
        EXPECT_NE(sentence, growthSentence) << name;
        EXPECT_NE(sentence.find("\u2014"), std::string::npos) << name;
        sentences.insert(sentence);
    }
    // Fifteen distinct sentences for fifteen names means no two folders share one.
    EXPECT_EQ(sentences.size(), 15u);
}

TEST(FindingCopy, ConfidenceNotes) {
    const std::string solid = "The facts here are solid. The decision is still yours.";
    const std::string glance = "Good evidence, not certainty \u2014 worth a glance before anything moves.";
    // 0.8 and above count as solid, while 0.79 and below get the note asking for a glance.
    for (double c : {0.8, 0.85, 0.9, 0.95, 1.0}) EXPECT_EQ(FindingCopy::confidenceNote(c), solid) << c;
    for (double c : {0.79, 0.75, 0.0}) EXPECT_EQ(FindingCopy::confidenceNote(c), glance) << c;
}

}  // namespace
}  // namespace tessik
