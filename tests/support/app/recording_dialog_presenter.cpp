/*
 * Records each presented dialog with its completion and an answered flag; press() and dismiss()
 * find the newest unanswered one, mark it answered and call its completion with a button index.
 */
#include "support/app/recording_dialog_presenter.h"

namespace varneth::test {

void RecordingDialogPresenter::present(const varneth::DialogRequest& request, std::function<void(int)> done) {
    presented_.push_back({request, std::move(done), false});
}

bool RecordingDialogPresenter::isPresenting() const {
    for (const Presented& p : presented_)
        if (!p.answered) return true;
    return false;
}

std::vector<varneth::DialogRequest> RecordingDialogPresenter::requests() const {
    std::vector<varneth::DialogRequest> out;
    for (const Presented& p : presented_) out.push_back(p.request);
    return out;
}

// Searches newest first, so a dialog presented from another's answer is the one pressed next.
RecordingDialogPresenter::Presented* RecordingDialogPresenter::open() {
    for (auto it = presented_.rbegin(); it != presented_.rend(); ++it)
        if (!it->answered) return &*it;
    return nullptr;
}

std::optional<varneth::DialogRequest> RecordingDialogPresenter::current() const {
    for (auto it = presented_.rbegin(); it != presented_.rend(); ++it)
        if (!it->answered) return it->request;
    return std::nullopt;
}

bool RecordingDialogPresenter::answer(Presented& presented, int index) {
    // Marked before the call, so during the completion current() and isPresenting() no longer see
    // this dialog.
    presented.answered = true;
    // The answer may present another dialog, which may move the vector.
    auto done = std::move(presented.done);
    if (done) done(index);
    return true;
}

bool RecordingDialogPresenter::press(const QString& buttonText) {
    Presented* p = open();
    if (!p) return false;
    for (size_t i = 0; i < p->request.buttons.size(); ++i)
        if (p->request.buttons[i].text == buttonText) return answer(*p, int(i));
    return false;
}

bool RecordingDialogPresenter::dismiss() {
    Presented* p = open();
    if (!p) return false;
    for (size_t i = 0; i < p->request.buttons.size(); ++i)
        if (p->request.buttons[i].role == varneth::DialogRequest::Role::cancel) return answer(*p, int(i));
    return answer(*p, -1);
}

}  // namespace varneth::test
