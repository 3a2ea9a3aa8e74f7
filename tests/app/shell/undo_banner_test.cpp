// The last-action banner on the patrol page offers the undo of the run its
// message reports and no other, Ctrl+Z presses what it shows, and an undo
// that could bring nothing back keeps its button for another try.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "actions/trash_service.h"
#include "keyboard_fixture.h"
#include "ui/patrol_section.h"

namespace {

// What a banner says, and the title of its button.
struct Shown {
    QString message;
    QString button;
    bool operator==(const Shown&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Shown& shown) {
    return out << '"' << shown.message.toStdString() << "\" [" << shown.button.toStdString() << ']';
}

class UndoBannerTest : public KeyboardTest {
protected:
    std::string at(const std::string& relative) const { return home_ + "/" + relative; }
    bool present(const std::string& relative) const { return std::filesystem::exists(at(relative)); }
    // The file holds what was written there first, not a stand-in.
    bool original(const std::string& relative, char fill) const {
        std::ifstream in(at(relative));
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return !content.empty() && content.find_first_not_of(fill) == std::string::npos;
    }

    // "Realm", whose Downloads hold two duplicate downloads, patrolled and
    // shown; a Desktop with two loose files, granted for tidying.
    MainWindow& realmPage() {
        for (int i = 1; i <= 2; ++i) {
            const std::string content(20'000 + i * 4096, char('a' + i));
            harness_.dir.writeFile("home/Realm/Downloads/paper" + std::to_string(i) + ".pdf", content);
            harness_.dir.writeFile("home/Realm/Downloads/paper" + std::to_string(i) + " (1).pdf", content);
        }
        harness_.dir.writeFile("home/Desktop/a.txt", std::string(100, 'x'));
        harness_.dir.writeFile("home/Desktop/b.txt", std::string(100, 'x'));
        realm_ = FileUrl::fromPath(home_ + "/Realm", true);
        stage(model()).grantStore()->grant(realm_);
        stage(model()).grantStore()->grant(FileUrl::fromPath(home_ + "/Desktop", true));
        stage(model()).setGrants(stage(model()).grantStore()->grants());
        harness_.settle();
        MainWindow& window = mainWindow();
        selectAndPatrol(realm_);
        showPage(0);
        model().fileActions().setReviewOnlyMode(false);
        settleAll();
        return window;
    }
    void settleAll() {
        for (int round = 0; round < 4; ++round) {
            harness_.settle();
            harness_.sessionExecutor->runAll();
            test::drainEvents();
            QTest::qWait(20);
        }
    }
    // The first finding moved to the Trash as its confirmation does; its
    // path below the home folder.
    std::string trashAFinding() {
        EXPECT_FALSE(model().findings().empty());
        if (model().findings().empty()) return {};
        const tessik::ReviewFinding finding = model().findings().front();
        model().fileActions().moveToTrash(finding, *tessik::TrashService::identity(finding.url));
        settleAll();
        const std::string relative = finding.url.path().substr(home_.size() + 1);
        EXPECT_FALSE(present(relative)) << relative << " was not moved";
        return relative;
    }
    void tidy() {
        model().fileActions().tidyDesktop();
        settleAll();
        EXPECT_FALSE(present("Desktop/a.txt")) << "the tidy moved nothing";
    }
    // Ctrl+Z where the keyboard is in the main window.
    void ctrlZ(MainWindow& window) {
        activate(&window);
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &window, Qt::Key_Z, Qt::ControlModifier);
        settleAll();
    }
    static StatusBannerView* shownBanner(QWidget& window, const char* name) {
        for (auto* banner : window.findChildren<StatusBannerView*>(QString::fromLatin1(name)))
            if (banner->isVisible()) return banner;
        return nullptr;
    }
    // The last-action banner's message and its button's title (empty
    // without one shown); "(none)" without the banner.
    static Shown lastAction(QWidget& window) {
        StatusBannerView* banner = shownBanner(window, "banner.lastAction");
        if (!banner) return {QStringLiteral("(none)"), {}};
        auto* button = banner->findChild<QAbstractButton*>(QStringLiteral("banner.action"));
        return {banner->message(), button && button->isVisible() ? button->text() : QString()};
    }

    FileUrl realm_;
};

}  // namespace

// A Trash move, then a tidy of the Desktop: the tidy's banner offers its own
// put-back, and Ctrl+Z puts the tidy back, not the earlier Trash move.
TEST_F(UndoBannerTest, ATidyAfterATrashMoveOffersAndUndoesTheTidy) {
    MainWindow& window = realmPage();
    const std::string trashed = trashAFinding();
    EXPECT_EQ(lastAction(window).button, QStringLiteral("Undo"));
    tidy();
    EXPECT_EQ(lastAction(window), (Shown{QStringLiteral("Done. 2 items stashed. Your Desktop is yours again."),
                                         QStringLiteral("Put everything back in Desktop")}));

    ctrlZ(window);
    EXPECT_TRUE(original("Desktop/a.txt", 'x') && original("Desktop/b.txt", 'x')) << "the tidy was not put back";
    EXPECT_FALSE(present(trashed)) << "Ctrl+Z put the earlier Trash move back";
    // The put-back's own banner carries nothing: the Trash move it followed
    // is not offered beside it, and Ctrl+Z does nothing.
    EXPECT_EQ(lastAction(window), (Shown{QStringLiteral("Put everything back."), QString()}));
    ctrlZ(window);
    EXPECT_FALSE(present(trashed));
    EXPECT_EQ(model().lastActionMessage(), QStringLiteral("Put everything back."));
}

// News of anything else after a Trash move (a patrol of another realm,
// Review Only switched on) carries no button, and Ctrl+Z beside it leaves
// the Trash move as it is.
TEST_F(UndoBannerTest, OtherNewsAfterATrashMoveCarriesNoUndo) {
    MainWindow& window = realmPage();
    const FileUrl other = grant("Other");
    struct Case {
        const char* name;
        std::function<void()> news;
    };
    const Case cases[] = {
        {"Review Only switched on", [this] { model().fileActions().setReviewOnlyMode(true); }},
        {"a patrol of another realm", [this, &other] { selectAndPatrol(other); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model().fileActions().setReviewOnlyMode(false);
        settleAll();
        const std::string trashed = trashAFinding();
        EXPECT_EQ(lastAction(window).button, QStringLiteral("Undo"));
        c.news();
        settleAll();
        const auto shown = lastAction(window);
        EXPECT_NE(shown.message, QStringLiteral("(none)"));
        EXPECT_EQ(shown.button, QString()) << shown;
        ctrlZ(window);
        EXPECT_FALSE(present(trashed)) << "Ctrl+Z put the Trash move back beside " << shown;
        ASSERT_TRUE(model().lastTrashOperation());
    }
}

// An undo whose way back is blocked for now (the Trash move's folder swapped
// for a link to another folder; the tidied files' places taken again) moves
// nothing and says why, and its banner keeps its button: once the way is
// clear, Ctrl+Z brings everything back.
TEST_F(UndoBannerTest, AnUndoThatBroughtNothingBackKeepsItsButton) {
    struct Case {
        const char* name;
        bool tidying;
        const char* blockedLead;
    };
    const Case cases[] = {
        {"a Trash move whose folder became a link", false,
         "Some items could not be put back because the way to their folder now passes through a symbolic link."},
        {"a tidy whose places are taken again", true,
         "Some items could not be put back because their original path is occupied again."},
    };
    MainWindow& window = realmPage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> items;
        if (c.tidying) {
            tidy();
            items = {"Desktop/a.txt", "Desktop/b.txt"};
            for (const auto& item : items) harness_.dir.writeFile("home/" + item, "new");
        } else {
            items = {trashAFinding()};
            ASSERT_EQ(::rename(at("Realm/Downloads").c_str(), at("Downloads.away").c_str()), 0);
            harness_.dir.makeDir("home/Elsewhere");
            ASSERT_EQ(::symlink(at("Elsewhere").c_str(), at("Realm/Downloads").c_str()), 0);
        }
        const auto offered = lastAction(window);
        ASSERT_FALSE(offered.button.isEmpty()) << offered;

        ctrlZ(window);
        StatusBannerView* error = shownBanner(window, "banner.error");
        ASSERT_NE(error, nullptr) << "the refused undo said nothing";
        EXPECT_TRUE(error->message().startsWith(QString::fromUtf8(c.blockedLead))) << error->message().toStdString();
        EXPECT_EQ(lastAction(window), offered) << "the banner lost its way back";

        if (c.tidying) {
            for (const auto& item : items) ASSERT_EQ(std::remove(at(item).c_str()), 0);
        } else {
            ASSERT_EQ(::unlink(at("Realm/Downloads").c_str()), 0);
            ASSERT_EQ(::rename(at("Downloads.away").c_str(), at("Realm/Downloads").c_str()), 0);
        }
        ctrlZ(window);
        for (const auto& item : items) EXPECT_TRUE(present(item)) << item << " is not back";
        for (const auto& item : items) {
            if (c.tidying) {
                EXPECT_TRUE(original(item, 'x')) << item;
            }
        }
        EXPECT_EQ(model().errorMessage(), std::nullopt);
    }
}
