#include <QMenu>

#include <cstdio>

#include "keyboard_fixture.h"
#include "model/file_actions.h"
#include "realms/realm_rule.h"
#include "ui/text_labels.h"

namespace {

// Where the keyboard is at a glance, for a failure message.
std::string focusName() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return "(nothing)";
    std::string name = describe(focus);
    if (!focus->accessibleName().isEmpty()) name += " \"" + focus->accessibleName().toStdString() + "\"";
    return name;
}

// Where the keyboard goes after an action taken by keyboard in the rules
// editor, the sidebar, the heavy items and the shield button: it stays with
// the work.
class KeyboardAfterActionsTest : public KeyboardTest {
protected:
    // Runs the model's work, the browse listings and the page's frames.
    void settleAll() {
        for (int round = 0; round < 4; ++round) {
            harness_.settle();
            harness_.sessionExecutor->runAll();
            test::drainEvents();
            QTest::qWait(20);
        }
    }
    // Return on the control named `name`, reached as by Tab.
    void pressOn(QWidget& window, const char* name) {
        auto* control = window.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(control, nullptr) << name;
        ASSERT_TRUE(control->isVisible()) << name;
        control->setFocus(Qt::TabFocusReason);
        QTest::keyClick(control, Qt::Key_Return);
        settleAll();
    }
    // The visible widgets of that name, in the order they were made.
    static QList<QWidget*> shown(QWidget& window, const char* name) {
        QList<QWidget*> widgets;
        for (QWidget* widget : window.findChildren<QWidget*>(QString::fromLatin1(name)))
            if (widget->isVisible()) widgets << widget;
        return widgets;
    }
    // The sidebar's row of the realm named `name`.
    static RealmRowView* realmRow(QWidget& window, const std::string& name) {
        for (auto* row : window.findChildren<RealmRowView*>())
            if (row->isVisible() && row->button()->name() == QString::fromStdString(name)) return row;
        return nullptr;
    }
    static QWidget* regrantOf(RealmRowView* row) {
        return row ? row->findChild<QWidget*>(QStringLiteral("sidebar.regrantButton")) : nullptr;
    }
    // Whether the keyboard is on the row of the realm named `name` itself
    // (not its "Grant again…").
    static bool onRow(QWidget& window, const std::string& name) {
        RealmRowView* row = realmRow(window, name);
        QWidget* focus = QApplication::focusWidget();
        return row && focus && focus->isVisible() && (focus == row || row->isAncestorOf(focus)) &&
               focus != regrantOf(row);
    }
    // Tab pressed from the sidebar's header until `arrived` holds; false
    // when Tab comes round without it.
    static bool tabUntil(QWidget& window, const std::function<bool()>& arrived) {
        auto* header = window.findChild<QWidget*>(QStringLiteral("sidebar.header"));
        if (!header) return false;
        header->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 40 && !arrived(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (QApplication::focusWidget() == header) return false;
        }
        return arrived();
    }
    // The realm's folder renamed; the window is then activated again, when
    // the folders are looked at.
    void renameThenActivate(MainWindow& window, const char* from, const char* to) {
        QWidget other;
        other.resize(200, 100);
        activate(&other);
        ASSERT_EQ(std::rename((home_ + "/" + from).c_str(), (home_ + "/" + to).c_str()), 0);
        activate(&window);
        settleAll();
    }
    // Remove Realm… from the menu Shift+F10 opens on the focused control,
    // confirmed by keyboard.
    void removeByKeyboard(MainWindow& window) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10, Qt::ShiftModifier);
        test::drainEvents();
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << "Shift+F10 opened no menu";
        EXPECT_EQ(menu->objectName().toStdString(), "sidebar.realmMenu");
        ASSERT_NE(menu->activeAction(), nullptr) << "the menu opened on no item";
        ASSERT_EQ(menu->activeAction()->objectName().toStdString(), "sidebar.removeRealmAction");
        QTest::keyClick(menu, Qt::Key_Return);
        test::drainEvents();
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr) << "Remove Realm… asked nothing";
        activate(dialog);
        // From Cancel to the destructive button, then Return.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        settleAll();
        activate(&window);
        settleAll();
    }
    bool granted(const char* name) {
        for (const tessik::Grant& grant : stage(model()).grantStore()->grants())
            if (FileUrl::fromPath(grant.path).lastPathComponent() == name) return true;
        return false;
    }
};

}  // namespace

// Filing rules by keyboard: after Add the keyboard is back in the name field
// for the next rule; after a rule's remove button it is on the rule that took
// its place, the one before when the last went, the name field when none is left.
TEST_F(KeyboardAfterActionsTest, TheRulesEditorKeepsTheKeyboardThroughAddAndRemove) {
    const FileUrl realm = grant("Pictures");
    MainWindow& window = mainWindow();
    model().selectRealm(realm);
    settleAll();
    pressOn(window, "patrol.automations.toggle");
    pressOn(window, "automation.rulesDisclosure");
    auto* name = window.findChild<QLineEdit*>(QStringLiteral("automation.add.folderName"));
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(name->isVisible());

    for (const char* folder : {"Papers", "Archive", "Misc"}) {
        SCOPED_TRACE(folder);
        name->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(name, QString::fromLatin1(folder));
        pressOn(window, "automation.add.button");
        EXPECT_EQ(QApplication::focusWidget(), name) << "the keyboard is on " << focusName();
        EXPECT_TRUE(name->text().isEmpty());
    }
    ASSERT_EQ(model().fileActions().realmRules(realm).size(), 3u);

    const auto ruleOf = [](QWidget* control) -> QString {
        for (QWidget* up = control; up; up = up->parentWidget())
            if (up->objectName() == QStringLiteral("automation.rule"))
                if (auto* folder = up->findChild<ElidedLabel*>(QStringLiteral("automation.rule.folder")))
                    return folder->fullText();
        return {};
    };
    struct Step {
        const char* removed;
        const char* lands;  // the rule whose remove button has the keyboard; none: the name field
    };
    for (const Step& step : {Step{"Archive", "Misc"}, Step{"Misc", "Papers"}, Step{"Papers", nullptr}}) {
        SCOPED_TRACE(step.removed);
        QWidget* remove = nullptr;
        for (QWidget* button : shown(window, "automation.rule.remove"))
            if (ruleOf(button) == QString::fromLatin1(step.removed)) remove = button;
        ASSERT_NE(remove, nullptr);
        remove->setFocus(Qt::TabFocusReason);
        QTest::keyClick(remove, Qt::Key_Return);
        settleAll();
        for (const auto& rule : model().fileActions().realmRules(realm))
            ASSERT_NE(rule.destinationFolderName, step.removed) << "the rule is still there";
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        if (step.lands) {
            EXPECT_EQ(focus->objectName().toStdString(), "automation.rule.remove") << focusName();
            EXPECT_EQ(ruleOf(focus).toStdString(), step.lands);
            EXPECT_TRUE(focus->isVisible());
        } else {
            EXPECT_EQ(focus, name) << "the keyboard is on " << focusName();
        }
    }
}

// Return in the rules editor's "Folder name" field adds the rule, as Add
// does, and leaves the keyboard in the emptied field for the next one; a
// blank name adds nothing.
TEST_F(KeyboardAfterActionsTest, ReturnInTheFolderNameAddsTheRule) {
    const FileUrl realm = grant("Pictures");
    MainWindow& window = mainWindow();
    model().selectRealm(realm);
    settleAll();
    pressOn(window, "patrol.automations.toggle");
    pressOn(window, "automation.rulesDisclosure");
    auto* name = window.findChild<QLineEdit*>(QStringLiteral("automation.add.folderName"));
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(name->isVisible());
    struct Case {
        const char* typed;
        size_t rules;  // stored after Return
    };
    for (const Case& c : {Case{"   ", 0}, Case{"Papers", 1}, Case{"  Archive ", 2}}) {
        SCOPED_TRACE(c.typed);
        name->setFocus(Qt::TabFocusReason);
        name->clear();
        QTest::keyClicks(name, QString::fromLatin1(c.typed));
        QTest::keyClick(name, Qt::Key_Return);
        settleAll();
        ASSERT_EQ(model().fileActions().realmRules(realm).size(), c.rules);
        EXPECT_EQ(QApplication::focusWidget(), name) << "the keyboard is on " << focusName();
        if (c.rules > 0) {
            EXPECT_TRUE(name->text().isEmpty());
            EXPECT_EQ(model().fileActions().realmRules(realm).back().destinationFolderName,
                      QString::fromLatin1(c.typed).trimmed().toStdString());
        }
    }
}

// Remove Realm… from a realm's menu (Shift+F10), confirmed by keyboard: the
// keyboard is on the realm row that took its place, the one before when the
// last went, and the welcome page's grant button when no realm is left.
TEST_F(KeyboardAfterActionsTest, RemovingARealmLeavesTheKeyboardOnANeighbouringRow) {
    grant("Alpha");
    grant("Beta");
    const FileUrl gamma = grant("Gamma");
    MainWindow& window = mainWindow();
    // Its page is shown until it goes, and the territories then.
    model().selectRealm(gamma);
    settleAll();
    struct Step {
        const char* removed;
        const char* lands;  // the realm whose row has the keyboard; none: the welcome page's grant button
    };
    for (const Step& step : {Step{"Beta", "Gamma"}, Step{"Gamma", "Alpha"}, Step{"Alpha", nullptr}}) {
        SCOPED_TRACE(step.removed);
        activate(&window);
        RealmRowView* row = realmRow(window, step.removed);
        ASSERT_NE(row, nullptr);
        row->button()->setFocus(Qt::TabFocusReason);
        removeByKeyboard(window);
        if (HasFatalFailure()) return;

        for (const tessik::Grant& grant : model().grants())
            ASSERT_EQ(grant.path.find(step.removed), std::string::npos) << "the realm was not removed";
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_TRUE(focus->isVisible()) << focusName();
        if (step.lands) {
            RealmRowView* neighbour = realmRow(window, step.lands);
            ASSERT_NE(neighbour, nullptr);
            EXPECT_EQ(focus, neighbour->button()) << "the keyboard is on " << focusName();
        } else {
            EXPECT_EQ(focus->objectName().toStdString(), "welcome.grantButton") << focusName();
        }
    }
}

// The realm rows made again while the keyboard is on one of them: a realm
// found gone or back when the window is activated, "Grant again…" done. The
// keyboard stays on that realm's row, or on its "Grant again…" when that had
// it and is still there, ringed, and the next Return acts there, not on the
// sidebar's header.
TEST_F(KeyboardAfterActionsTest, TheKeyboardStaysOnItsRealmRowWhenTheRowsAreMadeAgain) {
    grant("Alpha");
    const FileUrl beta = grant("Beta");
    grant("Gamma");
    MainWindow& window = mainWindow();
    settleAll();
    const auto expectRinged = [&] {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_TRUE(FocusRing::shows(*focus)) << focusName() << " shows no ring";
    };

    {
        SCOPED_TRACE("on Beta's row, Alpha's folder gone");
        ASSERT_TRUE(tabUntil(window, [&] { return onRow(window, "Beta"); }));
        renameThenActivate(window, "Alpha", "Alpha.away");
        ASSERT_FALSE(realmRow(window, "Alpha")->row().connected);
        EXPECT_TRUE(onRow(window, "Beta")) << "the keyboard is on " << focusName();
        expectRinged();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        settleAll();
        ASSERT_TRUE(model().activeRootURL().has_value()) << "Return did not choose Beta";
        EXPECT_EQ(model().activeRootURL()->standardized().path(), beta.standardized().path());
    }
    {
        SCOPED_TRACE("on Alpha's Grant again, Gamma's folder gone");
        ASSERT_TRUE(tabUntil(window, [&] {
            return QApplication::focusWidget() == regrantOf(realmRow(window, "Alpha"));
        }));
        renameThenActivate(window, "Gamma", "Gamma.away");
        ASSERT_FALSE(realmRow(window, "Gamma")->row().connected);
        QWidget* regrant = regrantOf(realmRow(window, "Alpha"));
        ASSERT_NE(regrant, nullptr);
        EXPECT_EQ(QApplication::focusWidget(), regrant) << "the keyboard is on " << focusName();
        expectRinged();
    }
    {
        SCOPED_TRACE("Grant again by Return on Alpha's, its folder back");
        ASSERT_EQ(std::rename((home_ + "/Alpha.away").c_str(), (home_ + "/Alpha").c_str()), 0);
        QWidget* regrant = regrantOf(realmRow(window, "Alpha"));
        ASSERT_NE(regrant, nullptr);
        regrant->setFocus(Qt::TabFocusReason);
        QTest::keyClick(regrant, Qt::Key_Return);
        settleAll();
        ASSERT_TRUE(realmRow(window, "Alpha")->row().connected) << "Grant again did not reconnect Alpha";
        EXPECT_TRUE(onRow(window, "Alpha")) << "the keyboard is on " << focusName();
        expectRinged();
    }
    {
        SCOPED_TRACE("Grant again by Return on Alpha's, its folder moved, answered in the folder picker");
        renameThenActivate(window, "Alpha", "Alpha moved");
        ASSERT_TRUE(tabUntil(window, [&] {
            return QApplication::focusWidget() == regrantOf(realmRow(window, "Alpha"));
        }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        settleAll();
        // The picker's window has the keyboard until it answers.
        ASSERT_EQ(harness_.fakes.folderPicker->pendingCount(), 1u) << "Grant again asked for no folder";
        QWidget picker;
        picker.resize(200, 100);
        activate(&picker);
        harness_.fakes.folderPicker->respond(FileUrl::fromPath(home_ + "/Alpha moved", true));
        settleAll();
        picker.hide();
        activate(&window);
        settleAll();
        ASSERT_NE(realmRow(window, "Alpha moved"), nullptr) << "the realm did not follow its folder";
        ASSERT_TRUE(realmRow(window, "Alpha moved")->row().connected);
        EXPECT_TRUE(onRow(window, "Alpha moved")) << "the keyboard is on " << focusName();
        expectRinged();
    }
    {
        SCOPED_TRACE("on Gamma's disconnected row, its folder back");
        ASSERT_TRUE(tabUntil(window, [&] { return onRow(window, "Gamma"); })) << "Tab never reached Gamma's row";
        renameThenActivate(window, "Gamma.away", "Gamma");
        ASSERT_TRUE(realmRow(window, "Gamma")->row().connected);
        EXPECT_TRUE(onRow(window, "Gamma")) << "the keyboard is on " << focusName();
        expectRinged();
    }
}

// The same for a shortcut into a granted folder (Downloads, in the home
// realm) below the realm rows: the keyboard stays on it.
TEST_F(KeyboardAfterActionsTest, TheKeyboardStaysOnAShortcutWhenTheRowsAreMadeAgain) {
    harness_.dir.makeDir("home/Downloads");
    stage(model()).grantStore()->grant(FileUrl::fromPath(home_, true));
    grant("Alpha");
    MainWindow& window = mainWindow();
    settleAll();
    const auto onDownloads = [&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && focus->isVisible() && focus->objectName() == QStringLiteral("sidebar.shortcut") &&
               focus->property("shortcutName").toString() == QStringLiteral("Downloads");
    };
    ASSERT_TRUE(tabUntil(window, onDownloads)) << "Tab never reached the Downloads shortcut";
    renameThenActivate(window, "Alpha", "Alpha.away");
    ASSERT_FALSE(realmRow(window, "Alpha")->row().connected);
    EXPECT_TRUE(onDownloads()) << "the keyboard is on " << focusName();
}

// A disconnected realm's row is a Tab stop: a click on it chooses nothing,
// nor does Return; its menu (the Menu key, Shift+F10) offers Remove Realm…,
// which removes it and leaves the keyboard on a neighbouring realm's row,
// also when that row is a disconnected one.
TEST_F(KeyboardAfterActionsTest, ADisconnectedRealmsRowTakesTheKeyboardAndItsMenuRemovesIt) {
    grant("Alpha");
    grant("Beta");
    const FileUrl gamma = grant("Gamma");
    MainWindow& window = mainWindow();
    model().selectRealm(gamma);
    settleAll();
    renameThenActivate(window, "Beta", "Beta.away");
    ASSERT_FALSE(realmRow(window, "Beta")->row().connected);

    ASSERT_TRUE(tabUntil(window, [&] { return onRow(window, "Beta"); })) << "Tab never reached Beta's row";
    EXPECT_TRUE(FocusRing::shows(*QApplication::focusWidget())) << focusName() << " shows no ring";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settleAll();
    QTest::mouseClick(realmRow(window, "Beta")->button(), Qt::LeftButton);
    settleAll();
    ASSERT_TRUE(model().activeRootURL().has_value());
    EXPECT_EQ(model().activeRootURL()->standardized().path(), gamma.standardized().path())
        << "the disconnected realm was chosen";

    ASSERT_TRUE(tabUntil(window, [&] { return onRow(window, "Beta"); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Menu);
    test::drainEvents();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "the Menu key opened no menu";
    EXPECT_EQ(menu->objectName().toStdString(), "sidebar.realmMenu");
    QTest::keyClick(menu, Qt::Key_Escape);
    test::drainEvents();

    removeByKeyboard(window);
    EXPECT_FALSE(granted("Beta")) << "Beta was not removed";
    EXPECT_TRUE(onRow(window, "Gamma")) << "the keyboard is on " << focusName();

    // The neighbour left a disconnected one.
    renameThenActivate(window, "Alpha", "Alpha.away");
    ASSERT_FALSE(realmRow(window, "Alpha")->row().connected);
    ASSERT_TRUE(tabUntil(window, [&] { return onRow(window, "Gamma"); }));
    removeByKeyboard(window);
    EXPECT_FALSE(granted("Gamma")) << "Gamma was not removed";
    EXPECT_TRUE(onRow(window, "Alpha")) << "the keyboard is on " << focusName();
}

// "Patrol all realms" by keyboard patrols one realm after the other and ends
// on the last one's page, with the keyboard at that page's next action.
TEST_F(KeyboardAfterActionsTest, PatrollingAllRealmsEndsOnTheLastRealmsNextAction) {
    grant("Alpha");
    const FileUrl last = grant("Beta");
    MainWindow& window = mainWindow();
    pressOn(window, "sidebar.patrolAll");
    for (int round = 0; round < 10 && model().patrols().patrolWorkRunning(); ++round) settleAll();
    ASSERT_FALSE(model().patrols().patrolWorkRunning());
    ASSERT_EQ(model().activeRootURL(), last);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(sweep().currentPage() && sweep().currentPage()->isAncestorOf(focus) && focus->isVisible())
        << "the keyboard is on " << focusName();
    EXPECT_TRUE(QStringList({"patrol.findings.list", "patrol.header.patrolButton"}).contains(focus->objectName()))
        << focusName();
}

// "Show all N" in the big stuff, by keyboard: the keyboard is on the first of
// the rows it brought in, not sent back to the top of the page.
TEST_F(KeyboardAfterActionsTest, ShowAllLeavesTheKeyboardOnTheFirstRowShown) {
    for (int i = 1; i <= 8; ++i)
        harness_.dir.writeFile("home/Heavy/item-" + std::to_string(i) + ".bin", std::string(40'000 * i, 'h'));
    const FileUrl realm = FileUrl::fromPath(home_ + "/Heavy", true);
    stage(model()).grantStore()->grant(realm);
    stage(model()).setGrants(stage(model()).grantStore()->grants());
    harness_.settle();
    MainWindow& window = mainWindow();
    selectAndPatrol(realm);
    settleAll();
    const int before = int(shown(window, "patrol.heavy.row").size());
    ASSERT_GT(before, 0);
    pressOn(window, "patrol.heavy.showAll");
    const QList<QWidget*> rows = shown(window, "patrol.heavy.row");
    ASSERT_GT(rows.size(), before) << "Show all brought in no row";
    QWidget* firstNew = rows[before]->findChild<QWidget*>(QStringLiteral("patrol.heavy.reveal"));
    ASSERT_NE(firstNew, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), firstNew) << "the keyboard is on " << focusName();
    // In view, in the page's scroll area.
    auto* area = window.findChild<QScrollArea*>(QStringLiteral("patrol.page"));
    ASSERT_NE(area, nullptr);
    const QRect inView = QRect(firstNew->mapTo(area->viewport(), QPoint(0, 0)), firstNew->size());
    EXPECT_TRUE(area->viewport()->rect().contains(inView)) << "the row is out of view";
}

// "Show all N" by keyboard while the first row it brings in is of an item gone
// since the patrol (it offers no Reveal): the keyboard goes on to the first
// new row that offers one, in the card, not off to another part of the page.
TEST_F(KeyboardAfterActionsTest, ShowAllPassesOverARowOfAnItemGoneSinceThePatrol) {
    for (int i = 1; i <= 8; ++i)
        harness_.dir.writeFile("home/Heavy/item-" + std::to_string(i) + ".bin", std::string(40'000 * i, 'h'));
    const FileUrl realm = FileUrl::fromPath(home_ + "/Heavy", true);
    stage(model()).grantStore()->grant(realm);
    stage(model()).setGrants(stage(model()).grantStore()->grants());
    harness_.settle();
    MainWindow& window = mainWindow();
    selectAndPatrol(realm);
    settleAll();
    const int before = int(shown(window, "patrol.heavy.row").size());
    ASSERT_EQ(before, 5);
    // The sixth heaviest goes; the card looks again when the window comes back.
    ASSERT_EQ(std::remove((home_ + "/Heavy/item-3.bin").c_str()), 0);
    QWidget other;
    other.resize(200, 100);
    activate(&other);
    activate(&window);
    settleAll();
    pressOn(window, "patrol.heavy.showAll");
    const QList<QWidget*> rows = shown(window, "patrol.heavy.row");
    ASSERT_GT(rows.size(), before + 1) << "Show all brought in too few rows";
    auto revealOf = [](QWidget* row) { return row->findChild<QWidget*>(QStringLiteral("patrol.heavy.reveal")); };
    ASSERT_TRUE(revealOf(rows[before])->isHidden()) << "the gone item still offers Reveal";
    EXPECT_EQ(QApplication::focusWidget(), revealOf(rows[before + 1])) << "the keyboard is on " << focusName();
}

// Return on the shield button opens the editor with the keyboard on its first
// row's chosen option, ringed, so an arrow picks at once; Escape closes it and
// the keyboard is back on the shield button.
TEST_F(KeyboardAfterActionsTest, TheShieldEditorTakesTheKeyboardAndGivesItBack) {
    const FileUrl realm = grant("Pictures");
    MainWindow& window = mainWindow();
    model().selectRealm(realm);
    settleAll();
    const tessik::RealmIdentity before = model().realmIdentityStore().identity(realm.path());
    pressOn(window, "patrol.header.shieldButton");
    QWidget* popover = QApplication::activePopupWidget();
    ASSERT_NE(popover, nullptr) << "Return opened no editor";
    const QString firstChip = QStringLiteral("shieldEditor.shape.") + QString::fromStdString(std::string(before.shape.rawValue()));
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->objectName().toStdString(), firstChip.toStdString()) << "the keyboard is on " << focusName();
    EXPECT_TRUE(FocusRing::shows(*focus)) << "the chosen option shows no ring";

    // The shape drawn for the realm may be the row's last, where Right has
    // nowhere to go: then Left must pick.
    const auto picked = [&] { return model().realmIdentityStore().identity(realm.path()).shape != before.shape; };
    // The shield is saved on the pool; its change comes back a turn later.
    QTest::keyClick(popover->windowHandle(), Qt::Key_Right);
    if (!QTest::qWaitFor([&] { settleAll(); return picked(); }, 2'000))
        QTest::keyClick(popover->windowHandle(), Qt::Key_Left);
    EXPECT_TRUE(QTest::qWaitFor([&] { settleAll(); return picked(); }, 10'000)) << "the arrows picked nothing";

    QTest::keyClick(popover->windowHandle(), Qt::Key_Escape);
    settleAll();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "Escape did not close the editor";
    focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->objectName().toStdString(), "patrol.header.shieldButton") << focusName();
}
