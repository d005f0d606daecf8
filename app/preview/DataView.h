#pragma once
// View 3, the record preview: the record list of the selected table with Back and Go to
// Save; the table tree and the summary live in the frame's two docking panes.
#include <QPointer>
#include <QTableView>

#include "CellViewerDlg.h"

#include "RecordListModel.h"
#include "WizardView.h"
#include "kit/KitWizardButton.h"

class CSqlDataContainer;
namespace tarnwick {
class CRecoveryLosses;
}
class CSqlTable;
namespace tarnwick {
class CWorkerThread;
}

class CDataView : public CWizardView {
    Q_OBJECT
public:
    CDataView(COstrelTarnwickSQLApp* app, QWidget* parent);

    bool HandlesCommand(uint32_t id) const override;
    void OnCommand(uint32_t id) override;
    void OnNotify(uint32_t controlId) override;
    void OnShowView() override;
    void OnHideView() override;
    void OnTimerTick() override;
    // The options changed: the rows are shown anew in the date style.
    void OnUpdate() override;
    void OnBack();
    void OnGoToSave();
    void OnSelectionChanged();

    QTableView* GetRecordList() const { return m_pList; }
    tarnwick::preview::CRecordListModel* GetRecordModel() const { return m_pModel; }
    tarnwick::kit::CKitWizardButton* GetBackButton() const { return m_pBack; }
    tarnwick::kit::CKitWizardButton* GetGoToSaveButton() const { return m_pGoToSave; }
    tarnwick::CWorkerThread* GetLoadThread() const { return m_pLoadThread; }
    // Row and column counts, then the table's indexes and the foreign keys it holds (the
    // container names the referenced tables; without it the keys are left out).
    // Opens the viewer of the cell (double click, Enter); the last one opened stays reachable.
    void ShowCellViewer(const QModelIndex& index);
    tarnwick::preview::CCellViewerDlg* GetCellViewer() const { return m_pViewer; }
    // Widths from the heading and the texts of the first rows, each within kMaxColumnWidth.
    void SizeColumnsToContent();
    static constexpr int kMaxColumnWidth = 320;
    static constexpr int kRowsMeasured = 64;
    static QString SummaryText(const CSqlTable* table, const CSqlDataContainer* container = nullptr);
    // The root's: the file, its tables, and the losses or guesses of no one table.
    static QString RootSummaryText(const CSqlDataContainer* container, const tarnwick::CRecoveryLosses& losses);
    // "Lost or guessed:" and a line each; empty for none.
    static QString LossLinesText(const std::vector<std::string>& lines);

protected:
    void LayoutControls(int cx, int cy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Stops the running load and every queued one, then leaves in `direction` once no
    // load thread runs or waits.
    void LeaveAfterLoads(uint32_t direction);
    void StartLoad(CSqlTable* table);
    void SetReportStyle(bool report);
    CSqlTable* TableOfSelection() const;

    tarnwick::CWorkerThread* m_pLoadThread = nullptr;
    tarnwick::kit::CKitWizardButton* m_pGoToSave;
    tarnwick::kit::CKitWizardButton* m_pBack;
    QTableView* m_pList;
    tarnwick::preview::CRecordListModel* m_pModel;
    uint32_t m_nLeaveDirection = 0;
    // The status bar's line while nothing else is being done: what the recovery lost, if anything.
    QString m_strIdleActivity;
    QPointer<tarnwick::preview::CCellViewerDlg> m_pViewer;
};
