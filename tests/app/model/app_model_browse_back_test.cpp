// Browse's Back, through the model's own paths: it goes back through the
// folders of the realm shown and never lists another realm's folder under it,
// and "Grant again…" on a realm leaves the Back of a realm inside it alone.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "file_action_fixture.h"
#include "foundation/file_url.h"
#include "model/grant_flow.h"
#include "realms/grant.h"
#include "scan/breadcrumb_trail.h"
#include "scan/scan_session.h"

namespace varneth::test {
namespace {

class AppModelBrowseBack : public FileActionTest {
protected:
    std::string standardized(const std::string& relative) const {
        return url(relative, true).standardized().path();
    }
    tessik::Grant grantOf(const std::string& relative) {
        for (const tessik::Grant& grant : model().grants())
            if (grant.path == standardized(relative)) return grant;
        ADD_FAILURE() << "no grant of " << relative;
        return {};
    }
    std::string shown() {
        const auto& current = model().session()->currentDirectory();
        return current ? current->standardized().path() : std::string();
    }
    std::vector<std::string> back() {
        std::vector<std::string> paths;
        for (const tessik::FileUrl& folder : model().session()->breadcrumbs())
            paths.push_back(folder.standardized().path());
        return paths;
    }
    void goBack() {
        model().session()->goBack();
        listOpenFolder();
    }
};

// One realm shown, a folder of it opened, then another realm selected: Back
// from there never lists the first realm's folder under the realm now
// selected, whether the realms lie beside or inside one another; what is
// listed, the realm selected and the trail all name the realm selected.
TEST_F(AppModelBrowseBack, BackNeverListsAnotherRealmsFolderUnderTheRealmSelected) {
    struct Case {
        const char* what;
        const char* first;   // the realm browsed first
        const char* below;   // a folder of it, opened
        const char* second;  // the realm selected next
    };
    const Case cases[] = {
        {"a realm beside it", "beside/A", "beside/A/sub", "beside/B"},
        {"the folder opened, a realm inside the first", "inside/O", "inside/O/I", "inside/O/I"},
        {"a realm around it", "around/O/I", "around/O/I/x", "around/O"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(std::string(c.below) + "/first.txt");
        write(std::string(c.second) + "/second.txt");
        grantAndSelect(c.second);
        grantAndSelect(c.first);
        harness.publishGrants();
        model().session()->open(url(c.below, true));
        listOpenFolder();
        ASSERT_EQ(shown(), standardized(c.below));
        ASSERT_FALSE(back().empty());

        model().selectRealm(url(c.second, true));
        harness.settle();
        listOpenFolder();
        goBack();

        const std::string second = standardized(c.second);
        ASSERT_TRUE(model().activeRootURL());
        EXPECT_EQ(model().activeRootURL()->standardized().path(), second);
        EXPECT_EQ(shown(), second) << "Back left the realm selected";
        EXPECT_EQ(model().session()->listing(), tessik::ScanSession::Listing::listed);
        for (const auto& node : model().session()->nodes())
            EXPECT_EQ(node.id().deletingLastPathComponent().standardized().path(), second)
                << "listed " << node.id().path();
        const std::vector<tessik::FileUrl> trail =
            tessik::BreadcrumbTrail::crumbs(model().activeRootURL(), model().session()->currentDirectory());
        ASSERT_FALSE(trail.empty()) << "the trail names no realm";
        EXPECT_EQ(trail.front().standardized().path(), second);
    }
}

// A realm inside another, a folder of it opened. "Grant again…" on the outer
// realm (its folder made again, the inner realm's folder moved into it) leaves
// the inner realm's Back as it was: the inner realm keeps its own grant.
TEST_F(AppModelBrowseBack, GrantAgainOnARealmKeepsTheBackOfARealmInsideIt) {
    write("outer/o.txt");
    write("outer/inner/sub/i.txt");
    grantAndSelect("outer");
    grantAndSelect("outer/inner");
    harness.publishGrants();
    model().session()->open(url("outer/inner/sub", true));
    listOpenFolder();
    const std::vector<std::string> before = back();
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(before.back(), standardized("outer/inner"));

    ASSERT_EQ(std::rename(path("outer").c_str(), path("outer-old").c_str()), 0);
    harness.dir.makeDir("home/outer");
    ASSERT_EQ(std::rename(path("outer-old/inner").c_str(), path("outer/inner").c_str()), 0);
    model().grantFlow().regrant(grantOf("outer"));
    harness.settle();
    ASSERT_EQ(harness.fakes.folderPicker->pendingCount(), 1u);
    harness.fakes.folderPicker->respond(url("outer", true));
    harness.settle();
    ASSERT_FALSE(model().errorMessage()) << model().errorMessage()->toStdString();

    EXPECT_EQ(back(), before);
    goBack();
    EXPECT_EQ(shown(), standardized("outer/inner"));
    EXPECT_EQ(model().session()->listing(), tessik::ScanSession::Listing::listed);
    ASSERT_EQ(model().session()->nodes().size(), 1u);
    EXPECT_EQ(model().session()->nodes().front().displayName(), "sub");
}

}  // namespace
}  // namespace varneth::test
