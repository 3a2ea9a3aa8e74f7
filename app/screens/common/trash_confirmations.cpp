/*
 * Builds the DialogRequest values for trashing one finding, trashing a batch, and re-enabling
 * Trash actions. Every request lists the destructive button first and Cancel second, matching
 * confirmButton 0 and cancelButton 1. confirmEnableTrashActions passes the unlock request to the
 * scene's dialog presenter and acts on the index of the pressed button.
 */
#include "screens/common/trash_confirmations.h"

#include "foundation/byte_format.h"
#include "screens/common/scene_context.h"
#include "model/counted_text.h"

namespace varneth {

namespace TrashConfirmations {

// Maps the item kind to a word for the message. other and any value outside the enum reach the
// "Filesystem item" fallback.
QString kindWord(tessik::FileIdentity::Kind kind) {
    switch (kind) {
    case tessik::FileIdentity::Kind::file: return QStringLiteral("File");
    case tessik::FileIdentity::Kind::directory: return QStringLiteral("Folder");
    case tessik::FileIdentity::Kind::symbolicLink: return QStringLiteral("Symbolic link");
    // break rather than return, so this case shares the fallback after the switch.
    case tessik::FileIdentity::Kind::other: break;
    }
    return QStringLiteral("Filesystem item");
}

DialogRequest itemRequest(const PendingTrashReview& review) {
    DialogRequest request;
    // The title names only the last path component; the full path goes on its own line in the
    // message.
    request.title = QStringLiteral("Move ") + QString::fromStdString(review.finding.url.lastPathComponent()) +
                    QStringLiteral(" to Trash?");
    // Kind word, a middle dot and the formatted allocated size, then a newline and the path. The
    // identity's kind is used, not the finding's.
    request.message = kindWord(review.identity.kind) + QStringLiteral(" \u00b7 ") +
                      QString::fromStdString(tessik::ByteFormat::string(review.finding.allocatedSize)) +
                      QLatin1Char('\n') + QString::fromStdString(review.finding.url.path()) +
                      QStringLiteral("\n\nVarneth will use the system Trash. It will stop if this item changed "
                                     "after you opened this confirmation.");
    request.buttons = {{QStringLiteral("Move to Trash"), DialogRequest::Role::destructive},
                       {QStringLiteral("Cancel"), DialogRequest::Role::cancel}};
    return request;
}

DialogRequest batchRequest(size_t count, int64_t bytes) {
    DialogRequest request;
    // The count is converted to int64_t for countedText, and the bytes are the caller's total for
    // the ticked findings.
    request.title = QStringLiteral("Move ") + countedText(int64_t(count), QStringLiteral("item"), QStringLiteral("items")) +
                    QStringLiteral(" to Trash?");
    request.message = QStringLiteral("Together they hold ") + QString::fromStdString(tessik::ByteFormat::string(bytes)) +
                      QStringLiteral(". The Kobbin will check each item hasn't changed since you selected it, use "
                                     "only the system Trash, and tell you honestly about anything it had to skip.");
    request.buttons = {{QStringLiteral("Move to Trash"), DialogRequest::Role::destructive},
                       {QStringLiteral("Cancel"), DialogRequest::Role::cancel}};
    return request;
}

QString trashUnlockMessage() {
    return QStringLiteral(
        "Only use this in a disposable test realm for now. Varneth will still ask before each item and will only "
        "use the system Trash.");
}

DialogRequest unlockRequest() {
    DialogRequest request;
    request.title = QStringLiteral("Enable Trash actions?");
    request.message = trashUnlockMessage();
    request.buttons = {{QStringLiteral("Enable Trash Actions"), DialogRequest::Role::destructive},
                       {QStringLiteral("Keep Review Only"), DialogRequest::Role::cancel}};
    return request;
}

}  // namespace TrashConfirmations

void confirmEnableTrashActions(const SceneContext& scene, QWidget*, std::function<void()> onConfirmed) {
    // onConfirmed is moved into the callback. It runs only for index 0, the confirm button, and
    // only when the function is non-empty; index 1 or any other index does nothing.
    scene.dialogs.present(TrashConfirmations::unlockRequest(), [onConfirmed = std::move(onConfirmed)](int index) {
        if (index == TrashConfirmations::confirmButton && onConfirmed) onConfirmed();
    });
}

}  // namespace varneth
