// Desktop grant and tidy. STUB: not built yet.

#include "model/app_model.h"
#include "model/detail/background.h"

namespace varneth {

std::optional<tessik::FileUrl> AppModel::grantedDesktopURL() const { return std::nullopt; }  // STUB

QFuture<void> AppModel::grantDesktop() { return detail::finishedFuture(); }  // STUB

QFuture<std::optional<int>> AppModel::desktopStashableCount() const {
    return detail::finishedFuture(std::optional<int>());  // STUB
}

QFuture<std::optional<QString>> AppModel::desktopHoardNamePreview() const {
    return detail::finishedFuture(std::optional<QString>());  // STUB
}

QFuture<void> AppModel::tidyDesktop() { return detail::finishedFuture(); }  // STUB

QFuture<void> AppModel::stashDesktop(const tessik::FileUrl&, AccessPtr) { return detail::finishedFuture(); }  // STUB

QFuture<void> AppModel::undoLastStash() { return detail::finishedFuture(); }  // STUB

QFuture<void> AppModel::restoreStash(const tessik::StashOperation&) { return detail::finishedFuture(); }  // STUB

}  // namespace varneth
