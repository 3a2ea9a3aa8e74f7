#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "review/realm_summary.h"
#include "ui/app_palette.h"

namespace varneth {

// The territories overview's texts, from the model's summaries.
namespace TerritoriesPresenter {

struct Tile {
    QString eyebrow;
    QString value;
    QString detail;
    PaletteColor color = PaletteColor::fern;
    bool isLoading = false;
};

struct Chip {
    std::string path;
    QString name;
    QString bytes;
    QString findings;
    QString accessibleName;
    bool operator==(const Chip&) const = default;
};

struct State {
    Tile mapped;
    Tile toReview;
    Tile status;
    std::vector<Chip> chips;
};

int64_t totalMappedBytes(const std::vector<tessik::RealmSummary>& summaries);
int64_t totalFindings(const std::vector<tessik::RealmSummary>& summaries);
std::vector<tessik::RealmSummary> overdueSummaries(const std::vector<tessik::RealmSummary>& summaries);

// With `unread`, the stored patrols could not be read: no figure is shown,
// since none was read.
State present(const std::vector<tessik::RealmSummary>& summaries, bool isLoading, bool unread = false);

extern const QString eyebrow;
extern const QString heading;

// How many chip columns of at least 230 pixels, 14 apart, fit in `width`.
int chipColumns(int width);

}  // namespace TerritoriesPresenter

}  // namespace varneth
