/*
 * Text and state functions for the automation card: the fixed notes, display names for cadences
 * and kinds, the kinds the add row offers, and a check on folder names. present takes an Input
 * snapshot of the stored cadence, rules, draft name and refusal, and returns a State that the card
 * applies widget by widget. Nothing here keeps state between calls.
 */
#include "screens/patrol/automation_presenter.h"

#include "actions/folder_name.h"
#include "foundation/file_url.h"

namespace varneth::AutomationPresenter {

const QString standGuardNote = QStringLiteral(
    "The Kobbin asks the system to tell it the moment anything changes here, then patrols once things go quiet "
    "\u2014 usually within a couple of minutes. No constant scanning, and nothing extra sitting in memory: it's "
    "a standing order with the system, not a clock.");

const QString filingRulesNote = QStringLiteral(
    "Tell the Kobbin where things go, once. Screenshots into Screenshots, installers into Installers \u2014 set it "
    "and forget it. Forgetting is the feature.");

QString cadenceName(tessik::PatrolCadence cadence) {
    switch (cadence) {
        case tessik::PatrolCadence::off: return QStringLiteral("Off");
        case tessik::PatrolCadence::daily: return QStringLiteral("Daily");
        case tessik::PatrolCadence::weekly: return QStringLiteral("Weekly");
        case tessik::PatrolCadence::standGuard: return QStringLiteral("Stand Guard");
    }
    // Reached only for a value outside the four cases, which is shown as Off.
    return QStringLiteral("Off");
}

QString kindName(tessik::FileKind kind) {
    const auto raw = kind.rawValue();
    // The raw value is lowercased, then each letter that starts a word is raised. "PDF" becomes
    // "Pdf" and "foo bar" becomes "Foo Bar". Only white space starts a new word, so "3d" stays
    // "3d".
    QString name = QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size())).toLower();
    bool wordStart = true;
    for (QChar& c : name) {
        if (wordStart && c.isLetter()) c = c.toUpper();
        wordStart = c.isSpace();
    }
    return name;
}

std::vector<tessik::FileKind> draftKinds() {
    std::vector<tessik::FileKind> kinds;
    for (tessik::FileKind kind : tessik::FileKind::allCases())
        if (kind != tessik::FileKind::folder) kinds.push_back(kind);
    return kinds;
}

QString realmTitle(const std::string& grantPath) {
    const tessik::FileUrl url = tessik::FileUrl::fromPath(grantPath, true);
    const std::string last = url.lastPathComponent();
    // When the last path component is empty, the whole path is shown instead.
    return QString::fromStdString(last.empty() ? url.path() : last);
}

QString trimmedFolderName(const QString& draft) { return draft.trimmed(); }

std::optional<QString> folderNameRefusal(const QString& trimmedName) {
    // An empty name gets no message; the card simply disables Add.
    if (trimmedName.isEmpty()) return std::nullopt;
    const std::string name = trimmedName.toStdString();
    // toStdString gives UTF-8, so the check sees the bytes that would be stored.
    if (tessik::FolderName::isUsable(name)) return std::nullopt;
    return QStringLiteral("Varneth can\u2019t use \u201C") + trimmedName +
           QStringLiteral("\u201D as a folder name. A folder name is one name: not empty, not \u201C.\u201D or "
                          "\u201C..\u201D, without \u201C/\u201D, and at most 255 bytes. Nothing was changed.");
}

State present(const Input& input) {
    State state;
    state.title = realmTitle(input.grantPath);
    // The cadence's Value number is used directly as the picker's segment index.
    state.cadenceIndex = static_cast<int>(static_cast<tessik::PatrolCadence::Value>(input.cadence));
    state.showsStandGuardNote = input.cadence == tessik::PatrolCadence::standGuard;
    for (const auto& rule : input.rules) {
        const auto raw = rule.kind.rawValue();
        // The remove button's accessible name uses the raw kind value, while the visible kind name
        // is the capitalised form.
        state.rules.push_back({rule.id, kindName(rule.kind), QString::fromStdString(rule.destinationFolderName),
                               rule.applyAfterPatrol,
                               QStringLiteral("Remove filing rule for ") +
                                   QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size())) +
                                   QStringLiteral(" files")});
    }
    // Add is enabled for any non-blank draft, even one that will be refused. The refusal appears
    // only after Add is tried.
    state.addEnabled = !trimmedFolderName(input.draftFolderName).isEmpty();
    state.refusal = input.refusal;
    return state;
}

}  // namespace varneth::AutomationPresenter
