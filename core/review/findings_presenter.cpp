#include "review/findings_presenter.h"

#include <algorithm>
#include <string>

#include "foundation/text.h"

namespace tessik {

std::vector<ReviewFinding> FindingsPresenter::present(const std::vector<ReviewFinding>& findings, FindingsSort sort,
                                                      std::optional<ReviewFinding::Reason> reason) {
    std::vector<ReviewFinding> kept;
    for (const ReviewFinding& finding : findings)
        if (!reason || finding.reason == *reason) kept.push_back(finding);

    switch (sort) {
        case FindingsSort::size:
            std::stable_sort(kept.begin(), kept.end(), [](const ReviewFinding& a, const ReviewFinding& b) {
                return a.allocatedSize > b.allocatedSize;
            });
            break;
        case FindingsSort::name: {
            // Names that differ only in case tie, and so keep their input order.
            std::vector<std::pair<std::string, size_t>> names;
            names.reserve(kept.size());
            for (size_t i = 0; i < kept.size(); ++i) names.emplace_back(kept[i].url.lastPathComponent(), i);
            std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
                return Text::localizedCaseInsensitiveOrder(a.first, b.first) < 0;
            });
            std::vector<ReviewFinding> ordered;
            ordered.reserve(kept.size());
            for (const auto& [name, index] : names) ordered.push_back(std::move(kept[index]));
            return ordered;
        }
        case FindingsSort::reason:
            std::stable_sort(kept.begin(), kept.end(), [](const ReviewFinding& a, const ReviewFinding& b) {
                if (a.reason != b.reason) return a.reason < b.reason;
                return a.allocatedSize > b.allocatedSize;
            });
            break;
    }
    return kept;
}

}  // namespace tessik
