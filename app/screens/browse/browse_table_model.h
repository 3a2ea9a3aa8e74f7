#pragma once

#include <memory>
#include <vector>

#include <QAbstractTableModel>

#include "scan/scan_session.h"
#include "screens/browse/browse_presenter.h"

namespace varneth {

// The browse session's visible rows as a table. A batch of totals updates
// exactly the rows it changed (their size column; all bars when the largest
// size changes); a new order keeps the selected rows selected; a new list or
// filter resets. GUI thread, the session's owner thread.
class BrowseTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        sizeRole = Qt::UserRole + 1,  // qint64 shown size
        computingRole,                // bool, a folder still being sized
        barFractionRole,              // double 0..1 against the largest visible size
        restrictedRole,               // qint64 folders below that could not be read
        validNameRole,                // bool, the name can be shown exactly
    };

    explicit BrowseTableModel(std::shared_ptr<tessik::ScanSession> session, QObject* parent = nullptr);
    ~BrowseTableModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    tessik::ScanSession& session() const { return *session_; }
    const tessik::ScanNode& node(int row) const { return session_->visibleNode(size_t(row)); }
    int64_t largestSize() const { return largest_; }
    // Whether any row of the folder is still being sized.
    bool anyComputing() const { return computing_ > 0; }
    // The footer's counts over every row of the folder, whatever the filter shows.
    const BrowseTotals& totals() const { return totals_; }

Q_SIGNALS:
    // After the model has followed a change of the session (Change bits).
    void sessionChanged(unsigned fields);

private:
    void apply(const tessik::ScanSession::Changes& changes);
    void followOrder();
    // Only folders change size while a list is shown: the files' share of
    // the figures is summed when the list or the visible rows change, the
    // folders' share after every batch of totals.
    void recountFiles();
    void recountFolders();

    std::shared_ptr<tessik::ScanSession> session_;
    tessik::ScanSession::ObserverId observer_ = 0;
    std::vector<uint32_t> shownOrder_;  // node index per row, as the views last saw it
    std::vector<char> isFolder_;        // per node index
    int64_t fileBytes_ = 0;             // all files
    int64_t largestVisibleFile_ = 0;
    int64_t largest_ = 1;
    size_t computing_ = 0;
    BrowseTotals totals_;
};

}  // namespace varneth
