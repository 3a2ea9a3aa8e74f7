#pragma once

#include <memory>
#include <optional>

#include <QString>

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
    // started wins. A store that could not be read is named in
    // territoriesUnread and errorMessage.
    QFuture<void> loadTerritories();

private:
    struct Loaded;
    // errorMessage names a store the load could not read, and stops naming it once read.
    void sayWhetherRead(const std::optional<QString>& unread);

    AppModel& model_;
    std::unique_ptr<HandOff> loads_;
};

}  // namespace varneth
