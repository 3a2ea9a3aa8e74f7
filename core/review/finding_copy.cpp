/*
 * Picks the explanatory texts shown with a finding. explanation first looks the item's last path
 * component up in a fixed table of well-known generated folders and, failing that, falls back to
 * one sentence per finding reason; confidenceNote chooses between two sentences by a 0.8
 * threshold. Every text lives in a function-local static, so the returned references stay valid
 * for the rest of the program.
 */
#include "review/finding_copy.h"

#include <array>
#include <utility>

#include "foundation/file_url.h"

namespace tessik {

namespace {

// Built once, on first use; never changed afterwards.
const std::array<std::pair<std::string, std::string>, 15>& knownFolders() {
    // Fifteen pairs of exact folder name and sentence; a name is matched whole and
    // case-sensitively, so 'Build' finds nothing. One entry describes a history folder that does
    // not rebuild, unlike the rest.
    static const std::array<std::pair<std::string, std::string>, 15> table = {{
        {"node_modules",
         "Created by `npm install` or `yarn` \u2014 holds this project's downloaded JavaScript dependencies, and `npm "
         "install` rebuilds it from `package.json` any time it's missing."},
        {".venv",
         "Created by Python's `venv` module \u2014 holds this project's isolated Python interpreter and packages, and "
         "`python -m venv` rebuilds it from `requirements.txt` in a few seconds."},
        {"venv",
         "Created by Python's `virtualenv` or `venv` tool \u2014 holds this project's isolated Python interpreter and "
         "packages, and recreating it rebuilds everything from `requirements.txt`."},
        {"Pods",
         "Created by CocoaPods \u2014 holds the third-party libraries this Xcode project depends on, and `pod install` "
         "rebuilds it from the `Podfile`."},
        {"DerivedData",
         "Created by Xcode itself \u2014 holds build products, indexes, and caches for every project it's built, and "
         "Xcode rebuilds whatever it needs the next time you build."},
        {".git",
         "This is the project's Git repository \u2014 every commit, branch, and piece of history lives here, not just a "
         "cache. Unlike the others on this list, deleting it doesn't rebuild automatically: the history goes with it."},
        {"__pycache__",
         "Created automatically by the Python interpreter \u2014 holds compiled bytecode for faster imports, and Python "
         "regenerates it the next time these files run."},
        {"target",
         "Created by Cargo (Rust) or Maven (Java) \u2014 holds this project's compiled build output, and a fresh `cargo "
         "build` or `mvn package` rebuilds it from source."},
        {"build",
         "Created by a build tool such as Gradle, Xcode, or Make \u2014 holds this project's compiled output, and the "
         "next build regenerates it from source."},
        {"dist",
         "Created by a JavaScript bundler such as webpack, Vite, or Rollup \u2014 holds the packaged, ready-to-ship "
         "output, and the next build command regenerates it from source."},
        {".next",
         "Created by Next.js \u2014 holds this project's build cache and compiled pages, and `next build` (or `next "
         "dev`) rebuilds it from source."},
        {"vendor",
         "Created by a package manager such as Composer (PHP) or Go modules \u2014 holds this project's downloaded "
         "third-party code, and reinstalling dependencies rebuilds it from the project's manifest."},
        {".gradle",
         "Created by Gradle \u2014 holds build caches and downloaded dependencies for this project, and the next Gradle "
         "build rebuilds whatever it needs."},
        {".cargo",
         "Created by Cargo (Rust) \u2014 holds downloaded crate sources and the global registry cache, and `cargo build` "
         "re-downloads anything that's missing."},
        {".tox",
         "Created by tox \u2014 holds isolated Python test environments for this project, and running `tox` again "
         "rebuilds them from `tox.ini`."},
    }};
    return table;
}

// Used only when the path's name is not in the folder table.
const std::string& reasonSentence(ReviewFinding::Reason reason) {
    // Indexed by the reason's numeric value, so these sentences must stay in the order of
    // ReviewFinding::Reason's cases: growth, near-duplicate files, old installers, rebuildable
    // folders.
    static const std::array<std::string, ReviewFinding::Reason::count> sentences = {
        "This grew fast between patrols. On its own that's not a problem \u2014 just worth a look while it's fresh in "
        "mind.",
        "Two files in the same folder, matching in size down to the byte, with near-identical names. That's what a "
        "duplicate download looks like.",
        "A disk image or installer nobody's touched in over 30 days. The app it installed is already on your computer "
        "\u2014 the installer's done its job.",
        "A cache or build folder the Kobbin recognises. Whatever made it will rebuild what it needs next time it runs "
        "\u2014 clearing it just costs a little time on the next launch.",
    };
    return sentences[static_cast<size_t>(reason)];
}

}  // namespace

const std::string& FindingCopy::explanation(ReviewFinding::Reason reason, std::string_view path) {
    // The name is a local copy, but only table entries are returned, never a reference to it.
    const std::string name = PathText::lastComponent(path);
    // A known folder name wins over the reason: an item named 'dist' gets the bundle-output
    // sentence whatever reason listed it; the first matching entry is used.
    for (const auto& [folder, sentence] : knownFolders())
        if (folder == name) return sentence;
    return reasonSentence(reason);
}

const std::string& FindingCopy::confidenceNote(double confidence) {
    static const std::string solid = "The facts here are solid. The decision is still yours.";
    static const std::string glance = "Good evidence, not certainty \u2014 worth a glance before anything moves.";
    // 0.8 itself gives the firm sentence; NaN fails the comparison and gives the cautious one, as
    // does any value below 0.8.
    return confidence >= 0.8 ? solid : glance;
}

}  // namespace tessik
