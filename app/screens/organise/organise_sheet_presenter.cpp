/*
 * Builds the organise sheet's display model from an organise plan: the header texts, one row per
 * planned move, and whether Organise can be pressed. present adds up the files of all moves for
 * the summary. It then marks each row as being edited or as just remembered, using the state the
 * caller passes in. checkFolderName turns the folder-name field's draft into one of three outcomes
 * for the caller: nothing for blank text, refused with a message, or a trimmed UTF-8 name to
 * store.
 */
#include "screens/organise/organise_sheet_presenter.h"

#include "actions/folder_name.h"
#include "foundation/byte_format.h"
#include "ui/kind_symbol.h"
#include "model/counted_text.h"

namespace varneth::OrganiseSheetPresenter {

OrganiseSheetView present(const tessik::OrganisePlan& plan, std::optional<tessik::FileKind> editingKind,
                          const std::set<tessik::FileKind::Value>& justRemembered) {
    OrganiseSheetView view;
    view.title = QStringLiteral("Organise this realm");
    qint64 files = 0;
    // Files are summed over every move, so moves of 3 and 2 files give a count of 5 files and 2
    // folders in the summary.
    for (const auto& move : plan.moves) files += qint64(move.files.size());
    view.summary = QStringLiteral("The Kobbin will gather ") +
                   countedText(files, QStringLiteral("loose file"), QStringLiteral("loose files")) +
                   QStringLiteral(" into ") +
                   countedText(int64_t(plan.moves.size()), QStringLiteral("folder"), QStringLiteral("folders")) +
                   QStringLiteral(". Nothing is deleted, nothing leaves this realm, and one click puts "
                                  "everything back.");
    for (size_t i = 0; i < plan.moves.size(); ++i) {
        const auto& move = plan.moves[i];
        // The kind's raw value, decoded as UTF-8, names the kind both in the visible label and in
        // the edit button's accessible name.
        const QString raw = QString::fromUtf8(move.kind.rawValue().data(), qsizetype(move.kind.rawValue().size()));
        OrganiseRowView row;
        row.kind = move.kind;
        row.symbol = kindSymbol(move.kind);
        // The arrow joins the counted kind to the move's destination folder name.
        row.label = countedText(int64_t(move.files.size()), raw + QStringLiteral(" file"), raw + QStringLiteral(" files")) +
                    QStringLiteral(" \u2192 ") +
                    QString::fromStdString(move.destinationFolderName);
        row.size = QString::fromStdString(tessik::ByteFormat::string(move.totalBytes));
        row.editAccessibleName = QStringLiteral("Retarget the folder for ") + raw + QStringLiteral(" files");
        // With no kind being edited, every row is off; otherwise only rows whose kind equals the
        // edited kind are marked.
        row.editing = editingKind && *editingKind == move.kind;
        row.remembered = justRemembered.count(move.kind) > 0;
        // The divider goes by kind, not by position: any row whose kind equals the last move's
        // kind has none. With distinct kinds, that is only the last row.
        row.divider = move.kind != plan.moves.back().kind;
        view.rows.push_back(row);
    }
    view.rememberedText = QStringLiteral("Remembered for this realm.");
    view.fieldPlaceholder = QStringLiteral("Folder name");
    view.notNowTitle = QStringLiteral("Not now");
    view.organiseTitle = QStringLiteral("Organise");
    // An empty plan leaves Organise disabled.
    view.organiseEnabled = !plan.moves.empty();
    return view;
}

FolderNameCheck checkFolderName(const QString& draft) {
    FolderNameCheck check;
    const QString trimmed = draft.trimmed();
    // A blank or whitespace-only draft returns the default outcome, nothing, with no message.
    if (trimmed.isEmpty()) return check;
    const QByteArray utf8 = trimmed.toUtf8();
    // The check runs on the trimmed text's UTF-8 bytes, which are the same bytes that get stored.
    if (!tessik::FolderName::isUsable(std::string_view(utf8.constData(), size_t(utf8.size())))) {
        check.outcome = FolderNameCheck::Outcome::refused;
        check.message = QStringLiteral(
            "That can\u2019t be a folder name here. Use one name without \u201c/\u201d, not \u201c.\u201d or "
            "\u201c..\u201d, of at most 255 bytes.");
        return check;
    }
    check.outcome = FolderNameCheck::Outcome::store;
    // The stored name is the trimmed text as UTF-8.
    check.name = utf8.toStdString();
    return check;
}

}  // namespace varneth::OrganiseSheetPresenter
