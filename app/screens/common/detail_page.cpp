/*
 * Maps the two detail pages to and from their raw strings. fromRawValue tries each case of
 * allCases, so any other or differently cased string gives nullopt.
 */
#include "screens/common/detail_page.h"

namespace varneth {

const std::array<DetailPage, DetailPage::count>& DetailPage::allCases() {
    static const std::array<DetailPage, count> cases{patrol, browse};
    return cases;
}

QString DetailPage::rawValue() const {
    // Any value other than browse yields "Patrol".
    return value_ == browse ? QStringLiteral("Browse") : QStringLiteral("Patrol");
}

std::optional<DetailPage> DetailPage::fromRawValue(const QString& raw) {
    for (const DetailPage page : allCases())
        if (page.rawValue() == raw) return page;
    return std::nullopt;
}

}  // namespace varneth
