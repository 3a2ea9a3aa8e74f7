/*
 * Filters findings to one reason or keeps all, then orders their positions by size, name or
 * reason; present copies the findings in that order. Sorting positions rather than findings leaves
 * the input untouched and lets present reuse order.
 */
#include "review/findings_presenter.h"

#include <algorithm>
#include <string>

#include "foundation/text.h"

namespace tessik {

std::vector<size_t> FindingsPresenter::order(const std::vector<ReviewFinding>& findings, FindingsSort sort,
                                             std::optional<ReviewFinding::Reason> reason) {
    std::vector<size_t> kept;
    kept.reserve(findings.size());
    for (size_t i = 0; i < findings.size(); ++i)
        if (!reason || findings[i].reason == *reason) kept.push_back(i);

    switch (sort) {
        case FindingsSort::size:
            // Largest allocated size first; equal sizes keep input order.
            std::stable_sort(kept.begin(), kept.end(), [&](size_t a, size_t b) {
                return findings[a].allocatedSize > findings[b].allocatedSize;
            });
            break;
        case FindingsSort::name: {
            // One collation key per name instead of a collation per comparison.
            // Names that differ only in case get equal keys, tie, and so keep
            // their input order.
            std::vector<std::pair<std::string, size_t>> keyed;
            keyed.reserve(kept.size());
            // Only the last path component is keyed, so two findings named alike in different
            // folders tie and stay in input order.
            for (size_t i : kept) keyed.emplace_back(Text::caseInsensitiveSortKey(findings[i].url.lastPathComponent()), i);
            std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            for (size_t i = 0; i < keyed.size(); ++i) kept[i] = keyed[i].second;
            break;
        }
        case FindingsSort::reason:
            std::stable_sort(kept.begin(), kept.end(), [&](size_t a, size_t b) {
                // Reasons ascend by their enum order; within one reason the largest size comes
                // first.
                if (findings[a].reason != findings[b].reason) return findings[a].reason < findings[b].reason;
                return findings[a].allocatedSize > findings[b].allocatedSize;
            });
            break;
    }
    return kept;
}

std::vector<ReviewFinding> FindingsPresenter::present(const std::vector<ReviewFinding>& findings, FindingsSort sort,
                                                      std::optional<ReviewFinding::Reason> reason) {
    std::vector<ReviewFinding> presented;
    // An empty input, or a reason no finding has, gives an empty list.
    const std::vector<size_t> indices = order(findings, sort, reason);
    presented.reserve(indices.size());
    for (size_t i : indices) presented.push_back(findings[i]);
    return presented;
}

}  // namespace tessik
