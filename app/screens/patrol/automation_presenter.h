#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "foundation/uuid.h"
#include "realms/realm_rule.h"
#include "review/patrol_cadence.h"
#include "scan/file_kind.h"

namespace varneth {

// What the automation card shows for one realm, from its stored cadence and
// rules and the add row's draft.
namespace AutomationPresenter {

struct Input {
    std::string grantPath;
    tessik::PatrolCadence cadence;
    std::vector<tessik::RealmRule> rules;
    QString draftFolderName;
    // The message of the last refused Add, until the name is edited.
    std::optional<QString> refusal;
};

struct RuleRow {
    tessik::Uuid id;
    QString kindName;
    QString folderName;
    bool showsAfterPatrol = false;
    QString removeAccessibleName;
};

struct State {
    QString title;
    int cadenceIndex = 0;
    bool showsStandGuardNote = false;
    std::vector<RuleRow> rules;
    bool addEnabled = false;
    std::optional<QString> refusal;
};

State present(const Input& input);

// "Off", "Daily", "Weekly", "Stand Guard".
QString cadenceName(tessik::PatrolCadence cadence);
// The case name with each word capitalised: "Screenshot", "Pdf".
QString kindName(tessik::FileKind kind);
// The kinds the add row offers: every kind but folder, in case order.
std::vector<tessik::FileKind> draftKinds();
// The realm's title: the folder's last path component, or the whole path
// when that is empty.
QString realmTitle(const std::string& grantPath);

// The name Add would store: the draft without white space at either end.
QString trimmedFolderName(const QString& draft);
// Why a trimmed name cannot name a filing folder, or nothing when it can.
// An empty name has no message: Add is simply not offered.
std::optional<QString> folderNameRefusal(const QString& trimmedName);

extern const QString standGuardNote;
extern const QString filingRulesNote;

}  // namespace AutomationPresenter

}  // namespace varneth
