#pragma once

#include <optional>
#include <set>

#include <QDialog>

#include "actions/organise_plan.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QVBoxLayout;

template <typename T>
class QFutureWatcher;

namespace varneth {

class AppModel;
struct PageContext;
class WrappedLabel;

// Previews an organise plan, lets each kind's folder be renamed (remembered
// for the plan's realm) and hands the plan to the model on "Organise".
class OrganiseSheet : public QDialog {
    Q_OBJECT
public:
    OrganiseSheet(AppModel& model, tessik::OrganisePlan plan, QWidget* parent = nullptr);

    const tessik::OrganisePlan& plan() const { return plan_; }
    std::optional<tessik::FileKind> editingKind() const { return editingKind_; }

    void startEditing(tessik::FileKind kind);
    void setDraft(const QString& text);
    // Save (with the haptic) or Return in the field (without).
    void saveFolderName(bool withHaptic);
    void cancelEditing();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();
    void organise();
    // The edit of `kind`'s name ended: the keyboard goes back to its row.
    void endEditing(tessik::FileKind kind);

    AppModel& model_;
    tessik::OrganisePlan plan_;
    std::optional<tessik::FileKind> editingKind_;
    QString draft_;
    QString refusal_;
    // The object name of the control of the rows the next rebuild focuses.
    QString keyboardTo_;
    std::set<tessik::FileKind::Value> remembered_;
    QFutureWatcher<std::optional<tessik::OrganisePlan>>* refreshed_;
    QLabel* summary_ = nullptr;
    QWidget* rows_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QLineEdit* field_ = nullptr;
};

// The sheet for `plan`, for the main window to open.
QDialog* makeOrganiseSheet(const PageContext& context, const tessik::OrganisePlan& plan, QWidget* parent);

}  // namespace varneth
