#include <QMenu>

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
        QTest::keyClick(row->button(), Qt::Key_F10, Qt::ShiftModifier);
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
