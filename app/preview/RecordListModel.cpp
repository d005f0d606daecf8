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
            m_pending.clear();
            m_nPendingLastCells = -1;
        }
        m_rowOffsets.clear();
        m_rowOffsets.shrink_to_fit();
        m_nLastRowCells = -1;
        m_rowCache.clear();
        m_columns = columns;
        m_strStorePath = storePath;
        m_reader.Close();
    m_longValues.Close();
        if (!storePath.empty()) m_reader.Open(storePath);
        m_longValues.SetRecordStore(storePath);
        endResetModel();
    });
}

void CRecordListModel::AddRow(uint64_t offset) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.push_back(offset);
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
    std::vector<uint64_t> batch;
    int lastCells;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        batch.swap(m_pending);
        lastCells = m_nPendingLastCells;
    }
    if (!batch.empty()) {
        const int first = static_cast<int>(m_rowOffsets.size());
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(batch.size()) - 1);
        m_rowOffsets.insert(m_rowOffsets.end(), batch.begin(), batch.end());
        m_nLastRowCells = lastCells;
        endInsertRows();
    } else if (lastCells != m_nLastRowCells && !m_rowOffsets.empty()) {
        m_nLastRowCells = lastCells;
        const int r = static_cast<int>(m_rowOffsets.size()) - 1;
        m_rowCache.remove(r);
        emit dataChanged(index(r, 0), index(r, columnCount() - 1));
    }
}

int CRecordListModel::GetPendingCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_pending.size());
}

void CRecordListModel::DeleteAllItemsAndColumns() {
    beginResetModel();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.clear();
        m_nPendingLastCells = -1;
    }
    m_rowOffsets.clear();
    m_rowOffsets.shrink_to_fit();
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
    return parent.isValid() ? 0 : static_cast<int>(m_rowOffsets.size());
}

int CRecordListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QStringList CRecordListModel::GetHeadings() const {
    QStringList out;
    for (const STListColumn& c : m_columns) out.append(c.strName);
    return out;
}

const QVector<QString>* CRecordListModel::RowTexts(int row) const {
    if (row < 0 || row >= static_cast<int>(m_rowOffsets.size())) return nullptr;
    if (const QVector<QString>* cached = m_rowCache.object(row)) return cached;
    const bool isLast = row == static_cast<int>(m_rowOffsets.size()) - 1;
    const int cells = isLast && m_nLastRowCells >= 0 ? m_nLastRowCells : static_cast<int>(m_columns.size());
    auto* texts = new QVector<QString>(static_cast<int>(m_columns.size()));
    if (m_reader.Seek(m_rowOffsets[row])) {
        std::vector<uint8_t> payload;
        for (int c = 0; c < cells; ++c) {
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
                text = QString::fromStdU16String(
                    PreviewValueText(payload.data(), col.nDataType, n, col.nScale, longValues, col.nCodePage));
                text.replace("\r\n", " ");
                text.replace('\t', ' ');
            }
            (*texts)[c] = text;
        }
    }
    m_rowCache.insert(row, texts);
    return texts;
}

QString CRecordListModel::GetCellText(int row, int column) const {
    const QVector<QString>* texts = RowTexts(row);
    return texts && column >= 0 && column < texts->size() ? texts->at(column) : QString();
}

QVariant CRecordListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return QVariant();
    return GetCellText(index.row(), index.column());
}

QVariant CRecordListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return QVariant();
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < static_cast<int>(m_columns.size()) ? m_columns[section].strName : QVariant();
    return QVariant();
}

}  // namespace tarnwick::preview
