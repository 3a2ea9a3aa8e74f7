/*
 * Declares the organise sheet's plain view structs and the presenter functions that fill them.
 * present maps a plan, plus the caller's editing and just-remembered state, to an
 * OrganiseSheetView with one OrganiseRowView per move. checkFolderName sorts a folder-name draft
 * into a FolderNameCheck.
 */
#pragma once

#include <optional>
#include <set>
#include <vector>

#include <QString>

#include "actions/organise_plan.h"
#include "ui/symbol.h"

namespace varneth {

struct OrganiseRowView {
    tessik::FileKind kind;
    Symbol symbol{};
    QString label;
    QString size;
    QString editAccessibleName;
    bool editing = false;
    bool remembered = false;
    // Defaults to on; present sets it for each row.
    bool divider = true;
};

struct OrganiseSheetView {
    QString title;
    QString summary;
    std::vector<OrganiseRowView> rows;
    QString rememberedText;
    QString fieldPlaceholder;
    QString notNowTitle;
    QString organiseTitle;
    // Stays off unless present finds at least one move.
    bool organiseEnabled = false;
};

namespace OrganiseSheetPresenter {

OrganiseSheetView present(const tessik::OrganisePlan& plan, std::optional<tessik::FileKind> editingKind,
                          const std::set<tessik::FileKind::Value>& justRemembered);

// What saving the folder-name field does with its text.
struct FolderNameCheck {
    // nothing for a blank draft; refused when the message is set; store when the name is set.
    enum class Outcome { nothing, refused, store };
    Outcome outcome = Outcome::nothing;
    std::string name;   // trimmed, for store
    QString message;    // for refused
};
FolderNameCheck checkFolderName(const QString& draft);

}  // namespace OrganiseSheetPresenter

}  // namespace varneth
