#pragma once

#include <optional>

#include <QString>

#include "screens/patrol/patrol_page_presenter.h"

namespace varneth {

class AppModel;

// What a desktop notification says of an outcome when no Varneth window shows
// it: the texts of the error and last-action banners, one a line, and the
// last-action banner's button where it has one.
struct OutcomeNotice {
    QString summary;
    QString body;
    QString actionLabel;
    PatrolPresenter::BannerAction action = PatrolPresenter::BannerAction::none;
};

namespace OutcomeNotices {

// Nothing while neither message is set.
std::optional<OutcomeNotice> present(const AppModel& model);
// Said when the notice's put-back is pressed after its tidy was put back or
// replaced by another.
QString putBackGone();

}  // namespace OutcomeNotices

}  // namespace varneth
