#include "RecordListModel.h"

#include <QCoreApplication>
#include <QThread>

#include "PreviewConversion.h"
#include "pages/ByteOrder.h"
#include "records/RecordStoreFormat.h"

namespace tarnwick::preview {

CRecordListModel::CRecordListModel(QObject* parent) : QAbstractTableModel(parent), m_rowCache(4096) {}

void CRecordListModel::RunOnGuiThread(const std::function<void()>& fn) {
    if (QThread::currentThread() == thread())
        fn();
    else
        QMetaObject::invokeMethod(this, fn, Qt::BlockingQueuedConnection);
}

void CRecordListModel::BeginLoad(const std::u16string& storePath, const std::vector<STListColumn>& columns) {
    RunOnGuiThread([this, storePath, columns] {
        beginResetModel();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_nRecorded = 0;
            m_nPendingRows = 0;
            m_pendingBlocks.clear();
            m_nPendingLastCells = -1;
        }
        m_blockOffsets.clear();
        m_blockOffsets.shrink_to_fit();
        m_nRows = 0;
        m_nCursorRow = -1;
        m_nLastRowCells = -1;
        m_rowCache.clear();
        DropOrder();
        m_columns = columns;
        m_strStorePath = storePath;
        m_reader.Close();
        if (!storePath.empty()) m_reader.Open(storePath);
        m_longValues.SetRecordStore(storePath);
        endResetModel();
    });
}

void CRecordListModel::AddRow(uint64_t offset) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_nRecorded % kRowsPerBlock == 0) m_pendingBlocks.push_back(offset);
        ++m_nRecorded;
        ++m_nPendingRows;
        m_nPendingLastCells = -1;
    }
    SchedulePublish();
}

void CRecordListModel::SetLastRowCells(int cells) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nPendingLastCells = cells;
    }
    SchedulePublish();
}

void CRecordListModel::EndLoad() { SchedulePublish(); }

void CRecordListModel::SchedulePublish() {
    // One queued publish at a time: the GUI takes whatever has piled up since the last one,
    // so a fast scan costs the GUI a handful of row insertions, not one per row.
    if (m_bPublishQueued.exchange(true)) return;
    QMetaObject::invokeMethod(this, [this] { Publish(); }, Qt::QueuedConnection);
}

void CRecordListModel::Publish() {
    m_bPublishQueued = false;
    std::vector<uint64_t> blocks;
    int rows = 0;
    int lastCells;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        blocks.swap(m_pendingBlocks);
        rows = m_nPendingRows;
        m_nPendingRows = 0;
        lastCells = m_nPendingLastCells;
    }
    if (rows > 0) {
        const int first = m_nRows;
        beginInsertRows(QModelIndex(), first, first + rows - 1);
        m_blockOffsets.insert(m_blockOffsets.end(), blocks.begin(), blocks.end());
        m_nRows += rows;
        m_nLastRowCells = lastCells;
        endInsertRows();
    } else if (lastCells != m_nLastRowCells && m_nRows > 0) {
        m_nLastRowCells = lastCells;
        const int r = m_nRows - 1;
        m_rowCache.remove(r);
        emit dataChanged(index(r, 0), index(r, columnCount() - 1));
    }
}

int CRecordListModel::GetPendingCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nPendingRows;
}

void CRecordListModel::DeleteAllItemsAndColumns() {
    beginResetModel();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nRecorded = 0;
        m_nPendingRows = 0;
        m_pendingBlocks.clear();
        m_nPendingLastCells = -1;
    }
    m_blockOffsets.clear();
    m_blockOffsets.shrink_to_fit();
    m_nRows = 0;
    m_nCursorRow = -1;
    DropOrder();
    m_columns.clear();
    m_rowCache.clear();
    m_reader.Close();
    m_longValues.Close();
    m_nLastRowCells = -1;
    endResetModel();
}

void CRecordListModel::SetHeaderless(bool headerless) {
    if (m_bHeaderless == headerless) return;
    m_bHeaderless = headerless;
    emit headerlessChanged(headerless);
}

int CRecordListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_nRows;
}

int CRecordListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QStringList CRecordListModel::GetHeadings() const {
    QStringList out;
    for (const STListColumn& c : m_columns) out.append(c.strName);
    return out;
}

bool CRecordListModel::SeekRow(int row) const {
    const size_t block = static_cast<size_t>(row) / kRowsPerBlock;
    if (block >= m_blockOffsets.size()) return false;
    int at = static_cast<int>(block * kRowsPerBlock);
    uint64_t offset = m_blockOffsets[block];
    if (m_nCursorRow > at && m_nCursorRow <= row) {
        at = m_nCursorRow;
        offset = m_nCursorOffset;
    }
    if (!m_reader.Seek(offset)) return false;
    // Every row before the last is whole: the loader recorded the next one after it.
    for (; at < row; ++at)
        for (size_t c = 0; c < m_columns.size(); ++c) {
            uint8_t word[ferrox::store::kLengthWordSize];
            if (!m_reader.Read(word, sizeof word) || !m_reader.Skip(ferrox::store::PayloadSize(ferrox::LoadU16(word))))
                return false;
        }
    return true;
}

const QVector<QString>* CRecordListModel::RowTexts(int row) const {
    if (row < 0 || row >= m_nRows) return nullptr;
    if (const QVector<QString>* cached = m_rowCache.object(row)) return cached;
    const bool isLast = row == m_nRows - 1;
    const int cells = isLast && m_nLastRowCells >= 0 ? m_nLastRowCells : static_cast<int>(m_columns.size());
    auto* texts = new QVector<QString>(static_cast<int>(m_columns.size()));
    if (SeekRow(row)) {
        std::vector<uint8_t> payload;
        int read = 0;
        for (int c = 0; c < cells; ++c, ++read) {
            uint8_t word[ferrox::store::kLengthWordSize];
            if (!m_reader.Read(word, sizeof word)) break;
            const uint16_t lengthWord = ferrox::LoadU16(word);
            const uint16_t n = ferrox::store::PayloadSize(lengthWord);
            payload.resize(n);
            if (!m_reader.Read(payload.data(), n)) break;
            const STListColumn& col = m_columns[c];
            QString text;
            if (n == 0 && !ferrox::store::IsEmptyValue(lengthWord)) {
                text = "NULL";
            } else if (n == 0) {
                text = QString();  // a present, empty string
            } else {
                if (col.nDataType == 104) payload[0] &= static_cast<uint8_t>(1u << (col.nBitPos & 7));
                const CLongValueFile* longValues = ferrox::store::IsLongValue(lengthWord) ? &m_longValues : nullptr;
                text = CellText(payload.data(), col.nDataType, n, col.nScale, longValues, col.nCodePage);
                text.replace("\r\n", " ");
                text.replace('\t', ' ');
            }
            (*texts)[c] = text;
        }
        if (read == static_cast<int>(m_columns.size())) {
            m_nCursorRow = row + 1;
            m_nCursorOffset = m_reader.GetPos();
        }
    }
    m_rowCache.insert(row, texts);
    return texts;
}

void CRecordListModel::RefreshTexts() {
    m_rowCache.clear();
    if (m_nRows > 0 && !m_columns.empty()) emit dataChanged(index(0, 0), index(m_nRows - 1, int(m_columns.size()) - 1));
}

QString CRecordListModel::GetCellText(int row, int column) const {
    const QVector<QString>* texts = RowTexts(SourceRow(row));
    return texts && column >= 0 && column < texts->size() ? texts->at(column) : QString();
}

QVariant CRecordListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return QVariant();
    const QString text = GetCellText(index.row(), index.column());
    // The list cuts long texts at the column's edge; the tooltip shows them whole (up to a
    // screenful: the viewer shows the rest).
    if (role == Qt::ToolTipRole) return text.size() > 2000 ? text.left(2000) + " ..." : text;
    return text;
}

QVariant CRecordListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return QVariant();
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < static_cast<int>(m_columns.size()) ? m_columns[section].strName : QVariant();
    return QVariant();
}

}  // namespace tarnwick::preview
