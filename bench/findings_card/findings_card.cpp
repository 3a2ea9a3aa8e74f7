// The findings card with thousands of findings: opened, sorted three ways,
// filtered, all selected and scrolled through, with a probe on the GUI
// thread's event loop. Prints each step's time beside the longest time the
// loop went without running the probe (the stall a user would feel); a first
// idle step measures the gaps the machine itself causes.
//
//     build/dev/bench/findings_card [COUNT] --data DIR [--cold]
//
// DIR gets one small file per finding and the stores of this run (nothing of
// the user's is read or written). COUNT defaults to 5000. Runs offscreen
// unless a display platform is set.

#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/app_model_stager.h"
#include "model/services.h"
#include "platform/json_preferences_store.h"
#include "platform/qt_dialog_presenter.h"
#include "realms/scoped_access.h"
#include "review/findings_presenter.h"
#include "review/findings_selection.h"
#include "review/review_finding.h"
#include "screens/patrol/findings_card_presenter.h"
#include "screens/patrol/findings_card.h"
#include "screens/patrol/findings_list_model.h"
#include "screens/patrol/findings_list_view.h"
#include "shell/scene_content.h"
#include "ui/theme_controller.h"

#include "support/app_stand_ins.h"
#include "support/stall_probe.h"

using namespace varneth;

namespace {

using namespace bench;

}  // namespace

int main(int argc, char** argv) {
    int count = 5000;
    std::string dataArg;
    bool cold = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--data") && i + 1 < argc)
            dataArg = argv[++i];
        else if (!std::strcmp(argv[i], "--cold"))
            cold = true;
        else
            count = std::atoi(argv[i]);
    }
    if (dataArg.empty() || count <= 0) {
        std::fprintf(stderr, "usage: %s [COUNT] --data DIR\n", argv[0]);
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    const std::string data = std::filesystem::absolute(dataArg).string();
    const std::string realm = data + "/realm";
    std::filesystem::create_directories(realm);
    Services services = servicesIn(data);
    auto preferences = std::make_shared<JsonPreferencesStore>(data + "/preferences.json");

    std::vector<tessik::ReviewFinding> findings;
    findings.reserve(size_t(count));
    const auto& reasons = tessik::ReviewFinding::Reason::allCases();
    for (int i = 0; i < count; ++i) {
        tessik::ReviewFinding f;
        const std::string name = "item-" + std::to_string((i * 7919) % count) + (i % 3 ? ".bin" : " with a longer name.iso");
        std::ofstream(realm + "/" + name) << 'x';
        f.reason = reasons[size_t(i) % reasons.size()];
        f.id = std::string(f.reason.rawValue()) + ":" + name;
        f.url = tessik::FileUrl::fromPath(realm + "/" + name, false);
        f.allocatedSize = int64_t(1000 + (i * 104729) % 5'000'000);
        f.explanation = i % 2 ? "Grew by 1.2 GB since the last patrol." :
                                "Same size and name as another download beside it, which usually means the browser "
                                "saved it twice.";
        f.confidence = i % 5 ? 0.9 : 0.7;
        findings.push_back(std::move(f));
    }

    AppModel model(std::move(services), preferences, Platform::system());
    stage(model).setReviewOnlyModeField(false);
    stage(model).setFindings(findings);
    // The rows and ticks look at their items from the realm's folder.
    stage(model).setActiveAccess(
        std::make_shared<tessik::ScopedAccess>(tessik::FileUrl::fromPath(realm, true), false, nullptr));
    NoShell shell;
    ThemeController theme(preferences, [] { return Appearance::light; });
    theme.install(app);
    QtDialogPresenter dialogs;
    const SceneContext scene{model, shell, theme, dialogs};

    StallProbe probe;
    double worst = 0;
    double worstCpu = 0;
    const auto step = [&](const char* name, auto action, auto done) {
        const auto start = Steady::now();
        probe.restart();
        double own = 0;
        QTimer::singleShot(0, [&] {
            const auto begin = Steady::now();
            action();
            own = since(begin);
        });
        runUntil([&] { return done() && since(start) > 0.3; });
        // The reference is 50 ms for either figure; the CPU figure leaves out
        // what other processes took from us.
        const auto verdict = [](double ms) { return ms <= 50 ? "ok" : "OVER"; };
        std::printf("%-26s %7.2f s   step itself %6.1f ms   longest GUI-thread gap %7.1f ms / 50 ms %-4s   GUI-thread CPU "
                    "in one gap at most %6.1f ms / 50 ms %s\n",
                    name, since(start), own * 1000, probe.longestMs(), verdict(probe.longestMs()), probe.longestCpuMs(),
                    verdict(probe.longestCpuMs()));
        if (std::strcmp(name, "idle (reference)") != 0) {
            worst = std::max(worst, probe.longestMs());
            worstCpu = std::max(worstCpu, probe.longestCpuMs());
        }
    };

    // The parts of "select all" that do not depend on the view.
    {
        tessik::FindingsSelection selection;
        auto start = Steady::now();
        selection.selectAll(findings);
        const double ticking = since(start);
        start = Steady::now();
        const FindingsCardView view = FindingsCardPresenter::present(findings, findings.size(), false, {}, selection);
        std::printf("ticking all (identity reads) %.1f ms, card texts for all ticked %.1f ms (%zu ticked)\n",
                    ticking * 1000, since(start) * 1000, view.tickedCount);
        for (tessik::FindingsSort sort : tessik::FindingsSort::allCases()) {
            start = Steady::now();
            const size_t listed = tessik::FindingsPresenter::order(findings, sort).size();
            std::printf("the list's order by %s %.1f ms (%zu)\n", sort.rawValue().data(), since(start) * 1000, listed);
        }
    }

    // The window's fonts, glyphs and symbols are loaded before the page is
    // made, as in the application, whose other sections draw in the same
    // fonts: a card of a few findings is drawn once. Without --cold the first
    // open measures only the card's own work.
    if (!cold) {
        const std::vector<tessik::ReviewFinding> few(findings.begin(), findings.begin() + std::min<long>(count, 12));
        stage(model).setFindings(few);
        {
            FindingsCard warm(scene);
            warm.resize(900, 900);
            warm.show();
            warm.toggleWhy(0);
            QCoreApplication::processEvents();
            warm.repaint();
        }
        stage(model).setFindings(findings);
    }
    step("idle (reference)", [] {}, [] { return true; });
    FindingsCard* card = nullptr;
    // The card scrolls with the page it is part of, as on the patrol page.
    QScrollArea* page = nullptr;
    const auto laidOut = [&] {
        if (!card) return false;
        FindingsListModel* rows = card->listModel();
        return rows->rowCount() == 0 || card->listView()->visualRect(rows->index(rows->rowCount() - 1)).isValid();
    };
    step("open", [&] {
        page = new QScrollArea;
        page->setWidgetResizable(true);
        page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        card = new FindingsCard(scene);
        page->setWidget(card);
        page->resize(900, 900);
        page->show();
    }, laidOut);
    step("sort by name", [&] { card->chooseSort(tessik::FindingsSort::name); }, laidOut);
    step("sort by kind", [&] { card->chooseSort(tessik::FindingsSort::reason); }, laidOut);
    step("sort by size", [&] { card->chooseSort(tessik::FindingsSort::size); }, laidOut);
    step("filter to one kind", [&] { card->chooseFilter(tessik::ReviewFinding::Reason::oldInstaller); }, laidOut);
    step("filter off", [&] { card->chooseFilter(std::nullopt); }, laidOut);
    step("select all", [&] {
        card->findChild<QAbstractButton*>(QStringLiteral("patrol.findings.selectAll"))->click();
    }, laidOut);
    step("untick one of all ticked", [&] { card->toggleRow(0); }, laidOut);
    step("tick it again", [&] { card->toggleRow(0); }, laidOut);
    int scrolled = 0;
    step("scroll to the end", [&] {
        auto* bar = page->verticalScrollBar();
        auto* timer = new QTimer(card);
        QObject::connect(timer, &QTimer::timeout, [bar, timer, &scrolled] {
            bar->setValue(bar->value() + 400);
            if (bar->value() >= bar->maximum()) {
                timer->stop();
                scrolled = 1;
            }
        });
        timer->start(16);
    }, [&] { return scrolled == 1; });
    std::printf("%d findings: longest GUI-thread gap %.1f ms (budget 50 ms), GUI-thread CPU in one gap at most %.1f ms\n",
                count, worst, worstCpu);
    delete page;
    return 0;
}
