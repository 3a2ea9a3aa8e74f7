#pragma once

#include <memory>

#include <QFuture>

namespace varneth {

class AppModel;
class HandOff;

// The territories page's summaries: one per granted realm, built from the
// snapshot store off the GUI thread, written to the model's territory fields.
// Owned by the model; GUI thread.
class Territories {
public:
    explicit Territories(AppModel& model);
    ~Territories();
    Territories(const Territories&) = delete;
    Territories& operator=(const Territories&) = delete;

    // Leaves the active realm, then loads the summaries unless those shown
    // are still current.
    QFuture<void> showTerritories();
    // territoryLoadGeneration + 1, isLoadingTerritories = true; once the store
    // was read: territorySummaries (realms removed meanwhile left out),
    // isLoadingTerritories = false, territoriesAreStale = false. The last load
    // started wins.
    QFuture<void> loadTerritories();

private:
    AppModel& model_;
    std::unique_ptr<HandOff> loads_;
};

}  // namespace varneth
