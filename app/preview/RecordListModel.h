#pragma once
// The record list behind the preview's report view. A load records where each row starts in
// the record store file; the texts are converted only for the rows on screen, so a table of
// a million rows costs eight bytes per row, not one item per cell.
#include <QAbstractTableModel>
#include <QCache>
#include <QStringList>
#include <QVector>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "RecordFileReader.h"
#include "records/LongValueFile.h"

namespace tarnwick::preview {

struct STListColumn {
    QString strName;
    uint8_t nDataType = 0;
    uint8_t nBitPos = 0;
    uint8_t nScale = 0;
    uint32_t nCodePage = 0;  // of 8-bit text; 0 for the configured ANSI code page
};

class CRecordListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CRecordListModel(QObject* parent = nullptr);

    // Called by the load thread. BeginLoad empties the list and sets its columns on the GUI
    // thread before it returns; rows then arrive in batches the GUI thread picks up.
    void BeginLoad(const std::u16string& storePath, const std::vector<STListColumn>& columns);
    void AddRow(uint64_t offset);
    // The last row added holds only its first `cells` values (a stopped load, or a file that
    // ends inside a row).
    void SetLastRowCells(int cells);
    void EndLoad();

    // GUI thread.
    void DeleteAllItemsAndColumns();
    void SetHeaderless(bool headerless);
    bool IsHeaderless() const { return m_bHeaderless; }
    QString GetCellText(int row, int column) const;
    QStringList GetHeadings() const;
    // Rows the worker has recorded that the view has not yet taken.
    int GetPendingCount() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    void headerlessChanged(bool headerless);

private:
    void RunOnGuiThread(const std::function<void()>& fn);
    void SchedulePublish();
    void Publish();
    const QVector<QString>* RowTexts(int row) const;

    std::vector<STListColumn> m_columns;
    std::vector<uint64_t> m_rowOffsets;  // rows the view shows
    mutable std::mutex m_mutex;
    std::vector<uint64_t> m_pending;     // rows recorded by the worker, not yet shown
    int m_nPendingLastCells = -1;
    int m_nLastRowCells = -1;
    std::atomic<bool> m_bPublishQueued{false};
    bool m_bHeaderless = false;
    std::u16string m_strStorePath;
    mutable CRecordFileReader m_reader;
    mutable CLongValueFile m_longValues;  // the table's long values, one descriptor
    mutable QCache<int, QVector<QString>> m_rowCache;
};

}  // namespace tarnwick::preview
