#pragma once
// The record list behind the preview's report view. A load records where every block of
// kRowsPerBlock rows starts in the record store file; a row is found by reading past the rows
// before it in its block, and the texts are converted only for the rows on screen, so the
// list's memory hardly grows with the rows: eight bytes per block.
#include <QAbstractTableModel>
#include <QCache>
#include <QStringList>
#include <QVector>
#include <atomic>
#include <cstdint>
#include <memory>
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
    uint8_t nPrecision = 0;  // of decimal and numeric
};

// The whole of one cell's value, for the cell viewer: text for text and xml columns, the bytes
// for binary ones, the list's text for every other type.
struct STCellValue {
    uint8_t nDataType = 0;
    bool bNull = false;
    bool bBinary = false;
    bool bReadable = true;   // false when the row or its long value could not be read
    QByteArray bytes;        // binary values
    uint64_t nSize = 0;      // of the stored value, even when not all of it is in bytes
    QString strText;         // every other value
};

class CRecordListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr uint64_t kRowsPerBlock = 1024;

    explicit CRecordListModel(QObject* parent = nullptr);
    // A sort still running gives up: nobody is left to take its order.
    ~CRecordListModel() override;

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
    // row: as the list shows it (sorted or not).
    QString GetCellText(int row, int column) const;
    STCellValue GetCellValue(int row, int column) const;
    QString GetColumnName(int column) const;
    const STListColumn* GetColumn(int column) const {
        return column >= 0 && size_t(column) < m_columns.size() ? &m_columns[size_t(column)] : nullptr;
    }
    // The texts are shown anew (the date style changed).
    void RefreshTexts();
    static constexpr uint64_t kMaxViewerBytes = 64ull << 20;

    // Sorts the rows shown by one column's values. The keys of that column are read on a
    // worker from the record store; the list keeps its paging and holds only the order (four
    // bytes a row). Rows that arrive later follow the sorted ones in the order they come.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    bool IsSorting() const { return m_bSorting; }
    int GetSortColumn() const { return m_nSortColumn; }
    QStringList GetHeadings() const;
    // Rows the worker has recorded that the view has not yet taken.
    int GetPendingCount() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    void headerlessChanged(bool headerless);
    void sortStarted(int column);
    void sortFinished(int column);

private:
    void ApplyOrder(uint64_t generation, std::vector<int> order);
    void DropOrder();
    int SourceRow(int row) const {
        return row >= 0 && static_cast<size_t>(row) < m_order.size() ? m_order[static_cast<size_t>(row)] : row;
    }
    // Moves the reader to the entry of the column in the row; false when the file ends before it.
    bool SeekCell(int sourceRow, int column, uint16_t* lengthWord) const;
    void RunOnGuiThread(const std::function<void()>& fn);
    void SchedulePublish();
    void Publish();
    const QVector<QString>* RowTexts(int row) const;
    // Moves the reader to the start of the row; false when the file ends before it.
    bool SeekRow(int row) const;

    std::vector<STListColumn> m_columns;
    std::vector<uint64_t> m_blockOffsets;  // where each block of rows the view shows starts
    int m_nRows = 0;                       // rows the view shows
    mutable std::mutex m_mutex;
    uint64_t m_nRecorded = 0;              // rows recorded by the worker, shown or not
    int m_nPendingRows = 0;                // of those, not yet shown
    std::vector<uint64_t> m_pendingBlocks; // blocks that start among the pending rows
    int m_nPendingLastCells = -1;
    // The row after the one read last and where it starts: rows on screen are read in order,
    // so the next one is mostly found without reading past any other.
    mutable int m_nCursorRow = -1;
    mutable uint64_t m_nCursorOffset = 0;
    int m_nLastRowCells = -1;
    std::atomic<bool> m_bPublishQueued{false};
    bool m_bHeaderless = false;
    std::u16string m_strStorePath;
    mutable CRecordFileReader m_reader;
    mutable CLongValueFile m_longValues;  // the table's long values, one descriptor
    mutable QCache<int, QVector<QString>> m_rowCache;  // by the row's place in the file
    std::vector<int> m_order;                          // shown row -> row in the file; empty: file order
    uint64_t m_nSortGeneration = 0;
    std::shared_ptr<std::atomic<bool>> m_pSortCancel;
    bool m_bSorting = false;
    int m_nSortColumn = -1;
};

}  // namespace tarnwick::preview
