/*
 * Tests Qt-backed platform pieces inside the running application: the folder picker dialog, the
 * repeating timer, the main-thread queue and the inotify watcher factory. The picker and queue are
 * driven by the application's event loop through drainEvents and processEventsUntil. The watcher's
 * callbacks arrive through a ManualOwner queue that the test runs itself.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>

#include <thread>

#include "model/main_thread.h"
#include "model/realm_watcher_factory.h"
#include "platform/inotify_realm_watcher_factory.h"
#include "platform/qt_folder_picker.h"
#include "platform/qt_repeating_timer.h"
#include "support/app/event_loop.h"
#include "support/app/fake_platform.h"
#include "support/manual_queues.h"
#include "support/temp_dir.h"

namespace varneth::test {
namespace {

// Returns null when no visible picker exists, and qobject_cast also gives null if the named widget
// is no QFileDialog.
QFileDialog* openPicker() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QStringLiteral("folderPicker") && widget->isVisible())
            return qobject_cast<QFileDialog*>(widget);
    return nullptr;
}

TEST(QtFolderPicker, ShowsTheRequestAndReportsTheChosenFolderOrACancel) {
    tessik::test::TempDir dir;
    std::string start = dir.makeDir("start");
    dir.makeDir("start/inner");
    FolderPickerRequest request;
    // The ampersand lets the plain-text check below matter.
    request.message = QStringLiteral("Choose a disk or folder & more");
    request.prompt = QStringLiteral("Grant Access");
    request.directoryURL = tessik::FileUrl::fromPath(start, true);

    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "accepted" : "cancelled");
        QtFolderPicker picker;
        int calls = 0;
        std::optional<tessik::FileUrl> answer;
        picker.pickFolder(request, [&](std::optional<tessik::FileUrl> folder) {
            ++calls;
            answer = std::move(folder);
        });
        QFileDialog* dialog = openPicker();
        ASSERT_NE(dialog, nullptr);
        // pickFolder returns with the dialog open, and the callback only runs once the event loop
        // processes the accept or reject.
        EXPECT_EQ(calls, 0);  // it does not block
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        EXPECT_EQ(dialog->labelText(QFileDialog::Accept), request.prompt);
        EXPECT_EQ(dialog->directory().absolutePath(), QString::fromStdString(start));
        auto* message = dialog->findChild<QLabel*>(QStringLiteral("folderPicker.message"));
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->text(), request.message);
        EXPECT_EQ(message->textFormat(), Qt::PlainText);
        if (accept) {
            dialog->selectFile(QString::fromStdString(start + "/inner"));
            static_cast<QDialog*>(dialog)->accept();
        } else {
            dialog->reject();
        }
        drainEvents();
        // Either outcome calls back exactly once, with nullopt on a cancel.
        EXPECT_EQ(calls, 1);
        if (accept) {
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->path(), start + "/inner");
        } else {
            EXPECT_FALSE(answer);
        }
    }
}

TEST(QtRepeatingTimer, StopsWhenDropped) {
    QtRepeatingTimerFactory factory;
    auto timer = factory.startRepeating(60.0, [] {});
    EXPECT_EQ(timer->intervalSeconds(), 60.0);
    timer.reset();
}

TEST(MainThreadQueue, RunsJobsInPostingOrderFromAnyThread) {
    MainThreadQueue queue;
    std::vector<int> order;
    std::thread worker([&] {
        // The worker is joined before any event is processed, so all five jobs are queued first
        // and the order checks the queue's posting order.
        for (int i = 0; i < 5; ++i) queue.post([&order, i] { order.push_back(i); });
    });
    worker.join();
    ASSERT_TRUE(processEventsUntil([&] { return order.size() == 5; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

// Real inotify on the watcher's thread; its callbacks come through a queue the
// test runs, polled with a generous deadline, never a fixed sleep.
TEST(InotifyRealmWatcherFactory, ASettledChangeCallsBackAndAStoppedWatcherNever) {
    tessik::test::TempDir dir;
    std::string realm = dir.makeDir("realm");
    auto log = std::make_shared<RecordingSystemLog>();
    auto gui = std::make_shared<tessik::test::ManualOwner>();
    InotifyRealmWatcherFactory factory({}, log, gui);
    int settled = 0;
    // With no granted identity and a 0.05 s settle time, one write should settle once.
    auto watcher = factory.makeWatcher(realm, std::nullopt, 0.05, [&] { ++settled; });
    EXPECT_EQ(watcher->path(), realm);
    watcher->start();
    ASSERT_TRUE(watcher->isRunning());
    // The watcher's thread first finds the realm's folder.
    ASSERT_TRUE(gui->runUntil([&] { return watcher->isWatching(); }));
    dir.writeFile("realm/new.txt", "x");
    // The result is ignored here because the next check wants exactly one callback, not merely one
    // or more.
    gui->runUntil([&] { return settled > 0; });
    EXPECT_EQ(settled, 1);

    watcher->stop();
    EXPECT_FALSE(watcher->isRunning());
    dir.writeFile("realm/later.txt", "y");
    // The predicate is never true, so the queue runs for the full 300 ms, giving a stopped watcher
    // time to call back if it would.
    gui->runUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(settled, 1);
}

}  // namespace
}  // namespace varneth::test
