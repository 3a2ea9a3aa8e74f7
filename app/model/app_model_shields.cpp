#include <QFuture>
#include <exception>

#include "model/app_model.h"
#include "model/detail/fields.h"
#include "model/detail/hand_offs.h"
#include "model/detail/shield_writer.h"
#include "realms/realm_identity_store.h"

namespace varneth {

tessik::RealmIdentity::Tincture AppModel::activeRealmTincture() const {
    const std::string path = fields_->activeRootURL ? fields_->activeRootURL->path() : std::string();
    return fields_->realmIdentityStore->identity(path).primary;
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
    // The writer's store changes and saves on the executor, one write after
    // the other; the GUI thread then shows a copy of it. A failed save leaves
    // the writer's store as it was, so nothing changes on screen either.
    return handOffs_->shieldWrites.run(
        [writer = shieldWriter_, change = std::move(change)]() -> std::shared_ptr<tessik::RealmIdentityStore> {
            try {
                change(writer->store);
                return std::make_shared<tessik::RealmIdentityStore>(writer->store);
            } catch (const std::exception&) {
                return nullptr;
            }
        },
        [this, failureText = std::move(failureText)](std::shared_ptr<tessik::RealmIdentityStore> saved) {
            if (saved) {
                setRealmIdentityStore(*saved);
                setErrorMessage(std::nullopt);
            } else {
                setErrorMessage(failureText);
            }
        });
}

}  // namespace varneth
