// Grants that lie inside one another (a realm and the Desktop granted for
// tidying inside it; a realm and a shortcut to one of its folders): what is
// done for one must be done from that one's root, not from whichever grant
// has the longest path.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/trash_service.h"
#include "file_action_fixture.h"
#include "foundation/file_url.h"
#include "model/app_model_stager.h"
#include "model/file_actions.h"
#include "model/realm_reachability.h"
#include "realms/grant_store.h"
#include "review/findings_selection.h"
#include "review/review_finding.h"
#include "scan/scan_session.h"

namespace varneth::test {
namespace {

class AppModelNestedGrants : public FileActionTest {
protected:
    tessik::ReviewFinding finding(const std::string& relative) {
        tessik::ReviewFinding made;
        made.reason = tessik::ReviewFinding::Reason::duplicateDownload;
        made.url = url(relative);
        made.id = std::string(made.reason.rawValue()) + ":" + relative;
        made.allocatedSize = 20480;
        return made;
    }
};

// A realm holds the Desktop, which is also granted (for tidying). A Trash
// move from the realm takes an item of its Desktop and one of its Downloads;
// Undo puts both back into the realm they left.
TEST_F(AppModelNestedGrants, UndoOfATrashMovePutsEveryItemBackIntoTheRealmItLeft) {
    write("realm/Desktop/old.iso", 20000);
    write("realm/Downloads/report (1).pdf", 20000);
    grantAndSelect("realm");
    stage(model()).grantStore()->grant(url("realm/Desktop", true));
    harness.publishGrants();

    model().fileActions().setReviewOnlyMode(false);
    const std::vector<tessik::ReviewFinding> findings = {finding("realm/Desktop/old.iso"),
                                                         finding("realm/Downloads/report (1).pdf")};
    stage(model()).setFindings(findings);
    tessik::FindingsSelection selection;
    for (const auto& item : findings) selection.toggle(item);
    model().fileActions().moveFindingsToTrash(selection);
    harness.settle();
    ASSERT_TRUE(model().lastTrashOperation());
    ASSERT_EQ(model().lastTrashOperation()->moved.size(), 2u);
    ASSERT_FALSE(exists(path("realm/Desktop/old.iso")));
    ASSERT_FALSE(exists(path("realm/Downloads/report (1).pdf")));

    model().fileActions().undoLastTrash();
    harness.settle();

    EXPECT_TRUE(exists(path("realm/Desktop/old.iso")));
    EXPECT_TRUE(exists(path("realm/Downloads/report (1).pdf")));
    EXPECT_FALSE(model().errorMessage()) << model().errorMessage()->toStdString();
}

// The sidebar's shortcut to a folder a realm covers (Downloads in a realm of
// the home folder) selects that folder: Browse lists what it holds.
TEST_F(AppModelNestedGrants, AShortcutToAFolderInsideARealmListsThatFolder) {
    write("Downloads/report (1).pdf", 20000);
    stage(model()).grantStore()->grant(tessik::FileUrl::fromPath(home, true));
    harness.publishGrants();
    // The sidebar offers the shortcut: a grant covers the folder.
    ASSERT_TRUE(model().realmReachability().downloads);
    ASSERT_TRUE(model().realmReachability().downloads->opens);
    const tessik::FileUrl downloads = model().realmReachability().downloads->url;
    ASSERT_EQ(downloads.standardized().path(), url("Downloads", true).standardized().path());

    // What the shortcut's button does.
    model().selectRealm(downloads);
    harness.settle();
    listOpenFolder();

    EXPECT_EQ(model().session()->listing(), tessik::ScanSession::Listing::listed);
    ASSERT_EQ(model().session()->nodes().size(), 1u);
    EXPECT_EQ(model().session()->nodes().front().displayName(), "report (1).pdf");
}

}  // namespace
}  // namespace varneth::test
