// The territories overview, its map with 1, 5 and 20 realms (twenty also with
// a long name, and at its smallest), and the automation card, for the screen
// renderer.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QDir>
#include <QImage>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "finished_grab.h"
#include "foundation/file_url.h"
#include "foundation/uuid.h"
#include "model/app_model.h"
#include "model/app_model_stager.h"
#include "model/automation.h"
#include "model/file_actions.h"
#include "realms/grant.h"
#include "realms/realm_rule.h"
#include "review/patrol_cadence.h"
#include "review/realm_summary.h"
#include "scan/file_kind.h"
#include "screens/common/sweep_state.h"
#include "screens/patrol/automation_card_view.h"
#include "screens/territories/territories_page_view.h"
#include "screens/territories/territory_map_view.h"
#include "shell/page_factories.h"
#include "shell/scene_content.h"
#include "shell/varneth_app.h"
#include "shell/windows.h"
#include "support/app/event_loop.h"
#include "support/app/model_harness.h"
#include "support/app/recording_dialog_presenter.h"
#include "ui/kobbin_card.h"
#include "ui/paper_backdrop.h"

using namespace varneth;

namespace {

// One row of the realm table: a folder path, its size in bytes, how many findings it has and
// whether its patrol is overdue.
struct RealmSpec {
    const char* path;
    int64_t bytes;
    int64_t findings;
    bool overdue;
};

// Twenty realms of very different sizes; the first n are used.
const RealmSpec kRealms[] = {
    {"/home/ada/Pictures", 182'400'000'000, 14, false},
    {"/home/ada/Downloads", 41'700'000'000, 37, true},
    {"/home/ada/Projects", 96'100'000'000, 5, false},
    {"/home/ada/Music", 23'800'000'000, 0, false},
    {"/home/ada/Documents", 6'300'000'000, 2, false},
    {"/home/ada/Videos", 310'000'000'000, 9, true},
    {"/home/ada/.cache", 12'900'000'000, 21, false},
    {"/srv/backups", 520'000'000'000, 3, false},
    {"/home/ada/Desktop", 1'200'000'000, 11, false},
    {"/home/ada/Games", 140'000'000'000, 0, false},
    {"/home/ada/Sync", 8'800'000'000, 1, false},
    {"/mnt/archive/Scans", 64'000'000'000, 4, false},
    {"/home/ada/Books", 2'100'000'000, 0, false},
    {"/home/ada/VMs", 220'000'000'000, 2, true},
    {"/home/ada/Podcasts", 17'500'000'000, 6, false},
    {"/home/ada/Fonts", 450'000'000, 0, false},
    {"/home/ada/Notes", 0, 0, false},
    {"/home/ada/Photos 2019 \u2013 Lisbon & Porto trip", 33'000'000'000, 8, false},
    {"/opt/android-sdk", 28'000'000'000, 0, false},
    {"/home/ada/Recordings", 4'700'000'000, 1, false},
};

// Builds realm summaries from the first count rows of kRealms; a count above the table's twenty
// rows yields all twenty, and zero yields an empty list.
std::vector<tessik::RealmSummary> summaries(size_t count) {
    std::vector<tessik::RealmSummary> list;
    for (size_t i = 0; i < count && i < std::size(kRealms); ++i) {
        tessik::RealmSummary s;
        s.path = kRealms[i].path;
        // The display name is everything after the last slash, so "/srv/backups" shows as
        // "backups"; a path without a slash makes rfind return npos, and npos + 1 wraps to 0,
        // giving the whole path.
        s.displayName = s.path.substr(s.path.rfind('/') + 1);
        s.totalBytes = kRealms[i].bytes;
        s.findingsCount = kRealms[i].findings;
        s.isOverdue = kRealms[i].overdue;
        list.push_back(s);
    }
    return list;
}

// Writes image as name.png in out, letting QImage pick PNG from the suffix; a failed write is
// reported on stderr and returns false rather than stopping the run.
bool save(const QImage& image, const QDir& out, const QString& name) {
    const QString path = out.filePath(name + QStringLiteral(".png"));
    if (image.save(path)) return true;
    std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    return false;
}

// A widget grabbed over the paper backdrop the windows draw behind their
// content; a height of 0 takes the height the content asks for.
QImage onPaper(QWidget* content, QSize size, test::ModelHarness& harness, bool& ok) {
    // The backdrop owns the content once it is reparented, so deleting the backdrop at the end
    // also deletes the card or page passed in.
    auto* backdrop = new PaperBackdrop;
    auto* layout = new QVBoxLayout(backdrop);
    layout->setContentsMargins(16, 16, 16, 16);
    content->setParent(backdrop);
    layout->addWidget(content);
    // With a requested height of 0 the backdrop first gets a temporary 100 pixels, so the layout
    // can run at the target width before the real height is measured.
    backdrop->resize(size.width(), size.height() > 0 ? size.height() : 100);
    backdrop->show();
    test::drainEvents();
    if (size.height() <= 0) {
        // The measured height is the largest of the height-for-width answer (if the layout has
        // one), the minimum height and the size hint, so wrapped text is not clipped.
        const int height = std::max(layout->hasHeightForWidth() ? layout->heightForWidth(size.width()) : 0,
                                    std::max(layout->minimumSize().height(), layout->sizeHint().height()));
        backdrop->resize(size.width(), height);
        test::drainEvents();
    }
    // No focus ring on whichever control took the focus first.
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    test::drainEvents();
    // The map's shapes, then its picture, are made on the model's executor.
    QImage image = finishedGrab(backdrop, ok, [&harness] { harness.settle(); });
    delete backdrop;
    return image;
}

}  // namespace

// Renders each territories and automation screen to out, appending suffix to every file name, and
// returns how many renders were attempted; ok is cleared by any failed grab or write.
int renderTerritories(test::ModelHarness& harness, VarnethApp& shell, const QDir& out, const QString& suffix,
                      bool& ok) {
    AppModel& model = harness.model();
    test::RecordingDialogPresenter dialogs;
    SceneContext scene{model, shell, shell.theme(), dialogs};
    SweepState window;
    PageContext context{scene, window};
    int written = 0;

    // Clearing the active root and the loading flag first means the map renders below start from a
    // known state, whatever earlier renders left behind.
    stage(model).setActiveRootURL(std::nullopt);
    stage(model).setIsLoadingTerritories(false);
    // Produces territories-map-1realms, -5realms and -20realms, each a fresh card and map at 520
    // by 520.
    for (size_t count : {size_t{1}, size_t{5}, size_t{20}}) {
        stage(model).setTerritorySummaries(summaries(count));
        auto* card = new KobbinCard(12);
        auto* map = new TerritoryMapView(model.platform().executor, card);
        // The map is fed from the model after staging rather than from the local list, so it sees
        // what a real page would read.
        map->setSummaries(model.territorySummaries());
        card->contentLayout()->addWidget(map, 1);
        // Settling here lets work queued by setSummaries run before the widget is placed on paper.
        harness.settle();
        ok &= save(onPaper(card, {520, 520}, harness, ok), out, QStringLiteral("territories-map-%1realms").arg(count) + suffix);
        ++written;
    }

    // Twenty realms, one with a 60-character name, at the map's width in the
    // overview and at its smallest: labels shorten, move or step aside.
    {
        auto list = summaries(20);
        // Only the sixteenth entry's display name is replaced; its path, size and findings stay as
        // they are in the table.
        list[15].displayName = "Quarterly reports and scanned receipts for the tax office 25";
        stage(model).setTerritorySummaries(list);
        // Each pass builds a new card and map from the same staged twenty-realm list, first at 520
        // pixels and then at 260.
        for (const auto& [width, name] : {std::pair{520, "territories-map-20realms-longname"},
                                          std::pair{260, "territories-map-20realms-small"}}) {
            auto* card = new KobbinCard(12);
            auto* map = new TerritoryMapView(model.platform().executor, card);
            map->setSummaries(model.territorySummaries());
            card->contentLayout()->addWidget(map, 1);
            harness.settle();
            ok &= save(onPaper(card, {width, width}, harness, ok), out, QString::fromUtf8(name) + suffix);
            ++written;
        }
    }

    // The overview page is rebuilt for each state because every model change before it is staged
    // first and read when the page is made.
    stage(model).setTerritorySummaries(summaries(5));
    QWidget* page = makeTerritoriesPage(context, nullptr);
    harness.settle();
    ok &= save(onPaper(page, {900, 1180}, harness, ok), out, QStringLiteral("territories-overview-5realms") + suffix);
    ++written;

    // Stored patrols that could not be read: the realms, and no figure.
    stage(model).setTerritoriesUnread(QStringLiteral("Is a directory."));
    page = makeTerritoriesPage(context, nullptr);
    harness.settle();
    ok &= save(onPaper(page, {900, 1180}, harness, ok), out, QStringLiteral("territories-overview-unread") + suffix);
    ++written;
    // The unread message is cleared again so the loading render below shows only the loading
    // state.
    stage(model).setTerritoriesUnread(std::nullopt);

    // Summaries are emptied together with the loading flag, so the page shows loading with no
    // realms; the flag is reset straight after the grab.
    stage(model).setTerritorySummaries({});
    stage(model).setIsLoadingTerritories(true);
    page = makeTerritoriesPage(context, nullptr);
    harness.settle();
    ok &= save(onPaper(page, {900, 760}, harness, ok), out, QStringLiteral("territories-overview-loading") + suffix);
    ++written;
    stage(model).setIsLoadingTerritories(false);

    // The automation card of a realm with rules, stand guard on, rules open.
    const tessik::FileUrl realm = harness.makeRealm("Downloads");
    tessik::Grant grant;
    grant.id = tessik::Uuid::random();
    grant.path = realm.path();
    stage(model).setGrants({grant});
    stage(model).setActiveRootURL(realm);
    model.automation().setCadence(tessik::PatrolCadence::standGuard, grant);
    model.fileActions().saveRealmRules({{tessik::Uuid::random(), tessik::FileKind::screenshot, "Screenshots", true},
                          {tessik::Uuid::random(), tessik::FileKind::installer, "Installers", false},
                          {tessik::Uuid::random(), tessik::FileKind::pdf, "Papers & Receipts", true}},
                         realm);
    // Three renders: "closed" leaves the rules disclosure alone, "rules" opens it, and "refused"
    // opens it, then types a folder name and presses add; any child not found by its object name
    // simply skips that step.
    for (const char* state : {"closed", "rules", "refused"}) {
        QWidget* card = makeAutomationCard(context, nullptr);
        const QString name = QString::fromLatin1(state);
        if (name != QLatin1String("closed"))
            if (auto* disclosure = card->findChild<QAbstractButton*>(QStringLiteral("automation.rulesDisclosure")))
                disclosure->click();
        if (name == QLatin1String("refused")) {
            if (auto* field = card->findChild<QLineEdit*>(QStringLiteral("automation.add.folderName")))
                field->setText(QStringLiteral("Receipts/2024"));
            if (auto* add = card->findChild<QAbstractButton*>(QStringLiteral("automation.add.button"))) add->click();
        }
        // A height of 0 lets onPaper size the backdrop to the card's own height at 720 pixels
        // wide.
        ok &= save(onPaper(card, {720, 0}, harness, ok), out, QStringLiteral("automation-card-") + name + suffix);
        ++written;
    }
    // Turns the cadence off and removes the rules, the active root and the grants staged above,
    // then settles, so later renders do not inherit this realm.
    model.automation().setCadence(tessik::PatrolCadence::off, grant);
    model.fileActions().saveRealmRules({}, realm);
    stage(model).setActiveRootURL(std::nullopt);
    stage(model).setGrants({});
    harness.settle();
    // written counts every render, including ones whose save failed; success is reported only
    // through ok.
    return written;
}
