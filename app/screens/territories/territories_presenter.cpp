/*
 * Turns realm summaries into the texts of the three tiles and one chip per realm. When the stored
 * patrols could not be read, every tile and chip figure becomes a "not read" text. The chips still
 * carry each realm's path and name, so they can still be chosen. Otherwise the tiles show summed
 * bytes, summed findings and a count of overdue realms, and each chip shows that realm's own size
 * and findings. chipColumns turns a width into a chip column count.
 */
#include "screens/territories/territories_presenter.h"

#include <algorithm>

#include "foundation/byte_format.h"
#include "model/counted_text.h"

namespace varneth::TerritoriesPresenter {

const QString eyebrow = QStringLiteral("YOUR TERRITORIES");
const QString heading = QStringLiteral("Every realm you've granted \u2014 bigger holds more.");

namespace {

constexpr int kChipMinimumWidth = 230;
constexpr int kChipSpacing = 14;

QString bytesText(int64_t bytes) { return QString::fromStdString(tessik::ByteFormat::string(bytes)); }

}  // namespace

// An empty list sums to 0.
int64_t totalMappedBytes(const std::vector<tessik::RealmSummary>& summaries) {
    int64_t total = 0;
    for (const auto& summary : summaries) total += summary.totalBytes;
    return total;
}

int64_t totalFindings(const std::vector<tessik::RealmSummary>& summaries) {
    int64_t total = 0;
    for (const auto& summary : summaries) total += summary.findingsCount;
    return total;
}

std::vector<tessik::RealmSummary> overdueSummaries(const std::vector<tessik::RealmSummary>& summaries) {
    std::vector<tessik::RealmSummary> overdue;
    // Overdue summaries keep their input order.
    std::copy_if(summaries.begin(), summaries.end(), std::back_inserter(overdue),
                 [](const tessik::RealmSummary& summary) { return summary.isOverdue; });
    return overdue;
}

State present(const std::vector<tessik::RealmSummary>& summaries, bool isLoading, bool unread) {
    State state;
    if (unread) {
        const QString notRead = QStringLiteral("Not read");
        const QString why = QStringLiteral("the stored patrols could not be read");
        // The unread tiles keep their colours and the loading flag, so only the figures are
        // withheld.
        state.mapped = {QStringLiteral("MAPPED"), notRead, why, PaletteColor::fern, isLoading};
        state.toReview = {QStringLiteral("TO REVIEW"), notRead, why, PaletteColor::yellow, isLoading};
        state.status = {QStringLiteral("STATUS"), notRead, why, PaletteColor::red, isLoading};
        for (const auto& summary : summaries) {
            Chip chip;
            chip.path = summary.path;
            chip.name = QString::fromStdString(summary.displayName);
            chip.bytes = QStringLiteral("Size not read");
            chip.findings = QStringLiteral("Findings not read");
            chip.accessibleName = chip.name + QStringLiteral(", its stored patrols could not be read");
            state.chips.push_back(std::move(chip));
        }
        return state;
    }
    state.mapped = {QStringLiteral("MAPPED"), bytesText(totalMappedBytes(summaries)),
                    QStringLiteral("allocated across every realm"), PaletteColor::fern, isLoading};
    state.toReview = {QStringLiteral("TO REVIEW"), QString::number(totalFindings(summaries)),
                      QStringLiteral("evidence-backed findings"), PaletteColor::yellow, isLoading};
    const size_t overdue = overdueSummaries(summaries).size();
    // Any overdue realm turns the status tile red with the overdue count. With none it is fern and
    // reads "All caught up".
    if (overdue > 0)
        state.status = {QStringLiteral("STATUS"), countedText(int64_t(overdue), QStringLiteral("realm overdue"),
                                                               QStringLiteral("realms overdue")),
                        QStringLiteral("past their patrol cadence"), PaletteColor::red, isLoading};
    else
        state.status = {QStringLiteral("STATUS"), QStringLiteral("All caught up"),
                        QStringLiteral("every realm is within its cadence"), PaletteColor::fern, isLoading};
    for (const auto& summary : summaries) {
        Chip chip;
        chip.path = summary.path;
        chip.name = QString::fromStdString(summary.displayName);
        chip.bytes = bytesText(summary.totalBytes);
        chip.findings = countedText(summary.findingsCount, QStringLiteral("finding"), QStringLiteral("findings"));
        // For example, a realm named "Docs" reads "Docs, " then its byte text, " mapped, " and its
        // counted findings.
        chip.accessibleName = chip.name + QStringLiteral(", ") + chip.bytes + QStringLiteral(" mapped, ") +
                              chip.findings;
        state.chips.push_back(std::move(chip));
    }
    return state;
}

// For example, a width of 473 gives (473+14)/244 = 1, and 474 gives 2, the first width where two
// 230-pixel columns and one 14-pixel gap fit. Zero or negative widths still give 1.
int chipColumns(int width) { return std::max(1, (width + kChipSpacing) / (kChipMinimumWidth + kChipSpacing)); }

}  // namespace varneth::TerritoriesPresenter
