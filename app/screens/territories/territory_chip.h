#pragma once

#include <QAbstractButton>

#include <string>

#include "realms/realm_identity.h"
#include "screens/territories/territories_presenter.h"

namespace varneth {

class KobbinCard;

// One realm's chip: its shield, name, size and findings, in the card look.
class TerritoryChip : public QAbstractButton {
    Q_OBJECT
public:
    TerritoryChip(const TerritoriesPresenter::Chip& chip, const tessik::RealmIdentity& shield,
                  QWidget* parent = nullptr);
    const std::string& path() const { return path_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override {}
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::string path_;
    KobbinCard* card_;
};

}  // namespace varneth
