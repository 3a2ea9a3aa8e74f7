#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QObject>

#include "review/region_herald.h"

namespace tessik {
struct ScanSnapshot;
struct SnapshotDelta;
}  // namespace tessik

namespace varneth {

class AppModel;
class HandOff;

// The figures of the realm's newest patrol that read the whole snapshot: the
// realm's total, the net change of its top-level items and the newly appeared
// regions. A 400,000-entry snapshot holds the GUI thread for several
// milliseconds per pass, so they are counted once per snapshot on the model's
// executor and shared by the page's sections. Until the first count arrives
// they are not known; a later snapshot keeps the figures of the one before
// until its own arrive. The last count outlives the page, so a page made
// again on the same snapshots (back from browsing) knows its figures at once.
// GUI thread.
class RealmFigures : public QObject {
    Q_OBJECT
public:
    struct Counted {
        int64_t total = 0;
        int64_t net = 0;
        std::vector<tessik::DiscoveredRegion> regions;
    };
    // The figures of a snapshot and its deltas; only top-level items count.
    // Reads nothing but its arguments, so it runs on any thread.
    static Counted count(const tessik::ScanSnapshot& snapshot, const std::vector<tessik::SnapshotDelta>& deltas);

    explicit RealmFigures(AppModel& model, QObject* parent = nullptr);
    // A count on its way is dropped.
    ~RealmFigures() override;

    // False until the first count for the page arrives, and with no snapshot.
    bool isKnown() const { return known_; }
    int64_t totalBytes() const { return total_; }
    int64_t netTopLevelByteChange() const { return net_; }
    const std::vector<tessik::DiscoveredRegion>& regions() const { return regions_; }

    // Counts again now, as when the snapshot or its deltas change.
    void recount();

Q_SIGNALS:
    void changed();

private:
    AppModel& model_;
    // The newest count wins; none arrives once the figures are gone.
    std::unique_ptr<HandOff> counts_;
    bool known_ = false;
    int64_t total_ = 0;
    int64_t net_ = 0;
    std::vector<tessik::DiscoveredRegion> regions_;
};

}  // namespace varneth
