// The application's folders are layers: model, then the platform's
// implementations of its seams and the widget kit, then the screens, then the
// shell that composes them. An include that points up or sideways is how the
// layering slipped before; this reads every source's includes and says which.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// "model", "platform", "ui", "shell", "screens/common", "screens/patrol", ...;
// nothing for a path outside the layers.
std::optional<std::string> layerOf(const std::string& relative) {
    const auto slash = relative.find('/');
    if (slash == std::string::npos) return std::nullopt;
    const std::string top = relative.substr(0, slash);
    if (top == "model" || top == "platform" || top == "ui" || top == "shell") return top;
    if (top != "screens") return std::nullopt;
    const auto next = relative.find('/', slash + 1);
    if (next == std::string::npos) return std::nullopt;
    return relative.substr(0, next);
}

bool mayInclude(const std::string& from, const std::string& to) {
    static const std::map<std::string, std::set<std::string>> below{
        {"model", {"model"}},
        {"platform", {"model", "platform"}},
        {"ui", {"model", "ui"}},
        {"screens/common", {"model", "ui", "screens/common"}},
    };
    if (from == "shell") return true;
    if (const auto it = below.find(from); it != below.end()) return it->second.count(to) > 0;
    // A screen folder: its own files, what every screen shares, and below.
    return to == from || to == "screens/common" || to == "ui" || to == "model";
}

const std::string stagerHeader = "model/app_model_stager.h";

// Every include of the application's sources that breaks the layering, as
// "FILE -> INCLUDED"; includes that are not the application's own (the core,
// Qt) are not its concern.
std::vector<std::string> violationsUnder(const fs::path& app) {
    std::vector<std::string> violations;
    const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    for (const auto& entry : fs::recursive_directory_iterator(app)) {
        const auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
        const std::string file = fs::relative(entry.path(), app).generic_string();
        const auto from = layerOf(file);
        if (!from) {
            violations.push_back(file + " is in no layer");
            continue;
        }
        std::ifstream in(entry.path());
        std::string line;
        std::smatch match;
        while (std::getline(in, line)) {
            if (!std::regex_search(line, match, include)) continue;
            const std::string included = match[1];
            if (!fs::exists(app / included)) continue;
            const auto to = layerOf(included);
            if (!to || !mayInclude(*from, *to)) violations.push_back(file + " -> " + included);
            // The stager writes the model's fields: tests and tools only.
            else if (included == stagerHeader) violations.push_back(file + " -> " + included + " (tests and tools only)");
        }
    }
    return violations;
}

TEST(IncludeLayers, TheRulesAllowOnlyDownwardAndOwnFolderIncludes) {
    struct Case {
        const char* from;
        const char* to;
        bool allowed;
    };
    const Case cases[] = {
        {"shell", "screens/patrol", true},     {"shell", "platform", true},
        {"screens/patrol", "screens/patrol", true}, {"screens/patrol", "screens/common", true},
        {"screens/patrol", "ui", true},        {"screens/patrol", "model", true},
        {"screens/patrol", "screens/browse", false}, {"screens/patrol", "shell", false},
        {"screens/patrol", "platform", false}, {"screens/common", "screens/patrol", false},
        {"ui", "screens/common", false},       {"ui", "shell", false},
        {"ui", "platform", false},             {"model", "platform", false},
        {"model", "ui", false},                {"platform", "ui", false},
        {"platform", "model", true},
    };
    for (const Case& c : cases) EXPECT_EQ(mayInclude(c.from, c.to), c.allowed) << c.from << " -> " << c.to;
}

TEST(IncludeLayers, NoApplicationSourceIncludesUpwardsOrSideways) {
    const fs::path app = fs::path(VARNETH_SOURCE_DIR) / "app";
    ASSERT_TRUE(fs::exists(app / "CMakeLists.txt")) << app;
    std::string report;
    for (const std::string& violation : violationsUnder(app)) report += violation + "\n";
    EXPECT_TRUE(report.empty()) << report;
}

}  // namespace
