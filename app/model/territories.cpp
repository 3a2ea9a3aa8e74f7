// Territories loading: one summary per granted realm, built from the store
// off the GUI thread; the last load started wins.

#include <QFuture>
#include <QString>
#include <exception>
#include <optional>
#include <map>
#include <set>

#include "model/territories.h"

#include "foundation/date.h"
#include "foundation/file_url.h"
#include "foundation/uuid.h"
#include "model/app_model.h"
#include "model/automation.h"
#include "model/clock.h"
#include "model/detail/store_problem.h"
#include "model/detail/futures.h"
#include "model/executor.h"
#include "model/hand_off.h"
#include "realms/grant.h"
#include "foundation/errors.h"
#include "snapshots/snapshot_store.h"
#include "review/patrol_cadence.h"
#include "review/realm_history_loader.h"
#include "review/realm_summary.h"
#include "review/realm_summary_builder.h"

namespace varneth {

namespace {

// Why the store could not give a realm's history, as the end of a sentence.
QString unreadReason(const std::exception_ptr& error, const std::string& storePath) {
    try {
        std::rethrow_exception(error);
    } catch (const tessik::SnapshotStoreException&) {
        return QStringLiteral("the snapshot file is damaged.");
    } catch (const tessik::FsError& failure) {
        return QString::fromStdString(detail::storeFailureReason(failure, storePath)) + QLatin1Char('.');
    } catch (const std::exception& failure) {
        return QString::fromStdString(failure.what()) + QLatin1Char('.');
    }
    return QStringLiteral("an unknown error occurred.");
}

}  // namespace

struct Territories::Loaded {
    std::vector<tessik::RealmSummary> summaries;
    std::optional<QString> unread;
};

Territories::Territories(AppModel& model)
    : model_(model), loads_(std::make_unique<HandOff>(model.platform().executor, model.platform().mainQueue)) {}

Territories::~Territories() = default;

QFuture<void> Territories::showTerritories() {
    model_.assertGuiThread();
    model_.clearActiveRealm();
    if (!model_.territoriesAreStale() && !model_.territorySummaries().empty()) return detail::finishedFuture();
    return loadTerritories();
}

QFuture<void> Territories::loadTerritories() {
    model_.assertGuiThread();
    model_.setTerritoryLoadGeneration(model_.territoryLoadGeneration() + 1);
    model_.setIsLoadingTerritories(true);

    std::vector<tessik::Grant> grants = model_.grants();
    std::map<tessik::Uuid, tessik::PatrolCadence> cadences;
    for (const tessik::Grant& grant : grants) cadences[grant.id] = model_.automation().cadence(grant);
    // One date for every summary of this load.
    const tessik::Date now = model_.platform().clock->now();

    // The last load started wins.
    return loads_->latest(
        [store = model_.snapshotStore(), grants = std::move(grants), cadences = std::move(cadences), now] {
            Loaded loaded;
            loaded.summaries.reserve(grants.size());
            for (const tessik::Grant& grant : grants) {
                const tessik::FileUrl root = tessik::FileUrl::fromPath(grant.path, true).standardized();
                auto history = tessik::RealmHistoryLoader::loadReporting(root, *store, now);
                // A realm never patrolled and a store that cannot be read look
                // the same in the history alone.
                if (history.storeError && !loaded.unread)
                    loaded.unread = unreadReason(history.storeError, store->fileURL().path());
                auto found = cadences.find(grant.id);
                const tessik::PatrolCadence realmCadence =
                    found == cadences.end() ? tessik::PatrolCadence(tessik::PatrolCadence::off) : found->second;
                loaded.summaries.push_back(
                    tessik::RealmSummaryBuilder::summary(grant, history.history, realmCadence, now));
            }
            return loaded;
        },
        [this](Loaded loaded) {
            // A realm removed while the load ran is not shown.
            std::set<std::string> granted;
            for (const tessik::Grant& grant : model_.grants()) granted.insert(grant.path);
            std::erase_if(loaded.summaries,
                          [&](const tessik::RealmSummary& summary) { return !granted.count(summary.path); });
            if (model_.territoriesUnread() != loaded.unread) model_.setTerritoriesUnread(loaded.unread);
            model_.setTerritorySummaries(std::move(loaded.summaries));
            model_.setIsLoadingTerritories(false);
            model_.setTerritoriesAreStale(false);
            sayWhetherRead(loaded.unread);
        });
}

void Territories::sayWhetherRead(const std::optional<QString>& unread) {
    const QString sentence = QStringLiteral("Varneth could not read the stored patrols of your realms: ");
    const std::optional<QString>& shown = model_.errorMessage();
    // Another failure said before (a file not read at start) stays in view;
    // what an earlier load said of the store is replaced by what this one found.
    QString kept = shown.value_or(QString());
    const qsizetype earlier = kept.indexOf(sentence);
    if (earlier >= 0) kept = kept.left(earlier).trimmed();
    std::optional<QString> next;
    if (unread)
        next = kept.isEmpty() ? sentence + *unread : kept + QLatin1Char(' ') + sentence + *unread;
    else if (!kept.isEmpty())
        next = kept;
    if (next != shown) model_.setErrorMessage(std::move(next));
}

}  // namespace varneth
