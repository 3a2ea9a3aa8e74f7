#include <exception>

#include <QPointer>

#include "model/app_model.h"
#include "model/detail/background.h"
#include "model/detail/shield_writer.h"
#include "model/main_thread.h"

namespace varneth {

tessik::RealmIdentity::Tincture AppModel::activeRealmTincture() const {
    const std::string path = activeRootURL_ ? activeRootURL_->path() : std::string();
    return realmIdentityStore_->identity(path).primary;
}

QFuture<void> AppModel::saveShield(const tessik::RealmIdentity& identity, const std::string& path) {
    assertGuiThread();
    return changeShields([identity, path](tessik::RealmIdentityStore& store) { store.setOverride(identity, path); },
                         QStringLiteral("Varneth could not save that shield. Nothing was changed."));
}

QFuture<void> AppModel::resetShield(const std::string& path) {
    assertGuiThread();
    return changeShields([path](tessik::RealmIdentityStore& store) { store.removeOverride(path); },
                         QStringLiteral("Varneth could not reset that shield. Nothing was changed."));
}

QFuture<void> AppModel::changeShields(std::function<void(tessik::RealmIdentityStore&)> change, QString failureText) {
    auto promise = detail::startedPromise();
    // The writer's store changes and saves on the executor, one write after
    // the other; the GUI thread then shows a copy of it. A failed save leaves
    // the writer's store as it was, so nothing changes on screen either.
    shieldWriter_->queue.post(
        *platform_.executor, [writer = shieldWriter_, change = std::move(change), failureText = std::move(failureText),
                              promise, weak = QPointer<AppModel>(this)]() mutable {
            std::shared_ptr<tessik::RealmIdentityStore> saved;
            try {
                change(writer->store);
                saved = std::make_shared<tessik::RealmIdentityStore>(writer->store);
            } catch (const std::exception&) {
            }
            postToMainThread([saved, failureText, promise, weak = std::move(weak)] {
                if (weak) {
                    if (saved) {
                        weak->setRealmIdentityStore(*saved);
                        weak->setErrorMessage(std::nullopt);
                    } else {
                        weak->setErrorMessage(failureText);
                    }
                }
                promise->finish();
            });
        });
    return promise->future();
}

}  // namespace varneth
