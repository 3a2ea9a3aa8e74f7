#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "review/findings_sort.h"
#include "review/review_finding.h"

namespace tessik {

// What the findings card lists, from the model's findings and the card's choices.
namespace FindingsPresenter {

// The findings of `reason` (all without one), in `sort` order; the sort is
// stable, so ties keep their input order. The input is not changed.
std::vector<ReviewFinding> present(const std::vector<ReviewFinding>& findings, FindingsSort sort,
                                   std::optional<ReviewFinding::Reason> reason = std::nullopt);
// The same list as positions in `findings`, for callers that keep the findings.
std::vector<size_t> order(const std::vector<ReviewFinding>& findings, FindingsSort sort,
                          std::optional<ReviewFinding::Reason> reason = std::nullopt);

}  // namespace FindingsPresenter
}  // namespace tessik
