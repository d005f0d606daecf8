// The record list's cell values and its sort: both read the record store beside the list's
// own reads, the sort on a worker with a reader of its own.
#include <QCoreApplication>
#include <QPointer>
#include <algorithm>

#include "PreviewConversion.h"
#include "RecordListModel.h"
#include "WorkerThreads.h"
#include "conversion/DataConversion.h"
#include "conversion/StorageType.h"
#include "pages/ByteOrder.h"
#include "records/RecordStoreFormat.h"

namespace tarnwick::preview {

namespace {

using namespace tarnwick::xtype;

bool IsBinaryType(uint8_t type) {
    return type == kBinary || type == kVarBinary || type == kImage || type == kTimestamp || type == kClrType;
}

bool IsNumericType(uint8_t type) {
    switch (type) {
    case kTinyInt: case kSmallInt: case kInt: case kBigInt: case kBit: case kMoney: case kSmallMoney:
    case kDecimal: case kNumeric: case kFloat: case kReal: case kDateTime: case kSmallDateTime:
        return true;
    default: return false;
    }
}

// The sort key of a numeric or date value. Dates compare by their stored day and time, so
// their text form does not matter.
double NumericKey(const uint8_t* data, uint16_t n, const STListColumn& column) {
    if (column.nDataType == kDateTime && n >= 8)
        return double(int32_t(ferrox::LoadU32(data + 4))) * 86400.0 * 300.0 + double(ferrox::LoadU32(data));
    if (column.nDataType == kSmallDateTime && n >= 4)
        return double(ferrox::LoadU16(data + 2)) * 1440.0 + double(ferrox::LoadU16(data));
    uint8_t masked = 0;
    if (column.nDataType == kBit && n > 0) {
        masked = static_cast<uint8_t>(data[0] & (1u << (column.nBitPos & 7)));
        return masked ? 1.0 : 0.0;
    }
    return QString::fromStdU16String(PreviewValueText(data, column.nDataType, n, column.nScale, nullptr, column.nCodePage))
        .toDouble();
}

struct STSortJob {
    std::u16string strPath;
    STListColumn column;
    int nColumn = 0;
    size_t nColumns = 0;
    uint64_t nStart = 0;
    int nRows = 0;
    Qt::SortOrder eOrder = Qt::AscendingOrder;
    std::shared_ptr<std::atomic<bool>> pCancel;
};

// Reads the one column of every row and orders the rows by it; NULLs (and rows the file
// does not hold whole) come first in ascending order. Empty when cancelled.
std::vector<int> ComputeOrder(const STSortJob& job) {
    CRecordFileReader reader;
    CLongValueFile longValues;
    longValues.SetRecordStore(job.strPath);
    if (!reader.Open(job.strPath) || !reader.Seek(job.nStart)) return {};
    const bool numeric = IsNumericType(job.column.nDataType);
    std::vector<uint8_t> present(size_t(job.nRows), 0);
    std::vector<double> numbers(numeric ? size_t(job.nRows) : 0);
    std::vector<QString> texts(numeric ? 0 : size_t(job.nRows));
    std::vector<uint8_t> payload;
    bool readable = true;
    for (int r = 0; r < job.nRows && readable; ++r) {
        if (job.pCancel->load()) return {};
        for (size_t c = 0; c < job.nColumns && readable; ++c) {
            uint8_t word[ferrox::store::kLengthWordSize];
            readable = reader.Read(word, sizeof word);
            if (!readable) break;
            const uint16_t lengthWord = ferrox::LoadU16(word);
            const uint16_t n = ferrox::store::PayloadSize(lengthWord);
            if (int(c) != job.nColumn) {
                readable = reader.Skip(n);
                continue;
            }
            payload.resize(n);
            readable = reader.Read(payload.data(), n);
            if (!readable || (n == 0 && !ferrox::store::IsEmptyValue(lengthWord))) continue;
            present[size_t(r)] = 1;
            if (numeric) {
                numbers[size_t(r)] = n > 0 ? NumericKey(payload.data(), n, job.column) : 0.0;
            } else if (n > 0) {
                const CLongValueFile* lv = ferrox::store::IsLongValue(lengthWord) ? &longValues : nullptr;
                // The first characters decide nearly every comparison; a whole long text would
                // cost memory for nothing.
                texts[size_t(r)] = QString::fromStdU16String(PreviewValueText(payload.data(), job.column.nDataType, n,
                                                                              job.column.nScale, lv, job.column.nCodePage))
                                       .left(256);
            }
        }
    }
    std::vector<int> order(size_t(job.nRows));
    for (int r = 0; r < job.nRows; ++r) order[size_t(r)] = r;
    auto less = [&](int a, int b) {
        if (present[size_t(a)] != present[size_t(b)]) return present[size_t(a)] < present[size_t(b)];
        if (!present[size_t(a)]) return false;
        if (numeric) return numbers[size_t(a)] < numbers[size_t(b)];
        return texts[size_t(a)].compare(texts[size_t(b)], Qt::CaseInsensitive) < 0;
    };
    if (job.eOrder == Qt::AscendingOrder)
        std::stable_sort(order.begin(), order.end(), less);
    else
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return less(b, a); });
    return job.pCancel->load() ? std::vector<int>() : order;
}

}  // namespace

CRecordListModel::~CRecordListModel() {
    if (m_pSortCancel) m_pSortCancel->store(true);
}

QString CRecordListModel::GetColumnName(int column) const {
    return column >= 0 && size_t(column) < m_columns.size() ? m_columns[size_t(column)].strName : QString();
}

bool CRecordListModel::SeekCell(int sourceRow, int column, uint16_t* lengthWord) const {
    if (!SeekRow(sourceRow)) return false;
    for (int c = 0; c <= column; ++c) {
        uint8_t word[ferrox::store::kLengthWordSize];
        if (!m_reader.Read(word, sizeof word)) return false;
        const uint16_t w = ferrox::LoadU16(word);
        if (c == column) {
            *lengthWord = w;
            return true;
        }
        if (!m_reader.Skip(ferrox::store::PayloadSize(w))) return false;
    }
    return false;
}

STCellValue CRecordListModel::GetCellValue(int row, int column) const {
    STCellValue value;
    if (row < 0 || row >= m_nRows || column < 0 || size_t(column) >= m_columns.size()) {
        value.bReadable = false;
        return value;
    }
    const STListColumn& col = m_columns[size_t(column)];
    value.nDataType = col.nDataType;
    value.bBinary = IsBinaryType(col.nDataType);
    const int source = SourceRow(row);
    const bool isLast = source == m_nRows - 1;
    uint16_t lengthWord = 0;
    std::vector<uint8_t> payload;
    const bool held = !(isLast && m_nLastRowCells >= 0 && column >= m_nLastRowCells);
    if (!held || !SeekCell(source, column, &lengthWord)) {
        value.bReadable = false;
        return value;
    }
    const uint16_t n = ferrox::store::PayloadSize(lengthWord);
    payload.resize(n);
    if (!m_reader.Read(payload.data(), n)) {
        value.bReadable = false;
        return value;
    }
    if (n == 0 && !ferrox::store::IsEmptyValue(lengthWord)) {
        value.bNull = true;
        return value;
    }
    const bool isLong = ferrox::store::IsLongValue(lengthWord);
    if (value.bBinary) {
        if (isLong) {
            const ferrox::store::STLocation at = CDataConversion::LocationOf(payload.data(), n);
            value.nSize = m_longValues.AvailableLength(at);
            std::vector<uint8_t> bytes;
            if (!m_longValues.IsReadable(at) || value.nSize > kMaxViewerBytes || !m_longValues.ReadAll(at, bytes)) {
                value.bReadable = m_longValues.IsReadable(at) && value.nSize > kMaxViewerBytes;
                return value;
            }
            value.bytes = QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
        } else {
            value.bytes = QByteArray(reinterpret_cast<const char*>(payload.data()), n);
            value.nSize = n;
        }
        return value;
    }
    const CLongValueFile* longValues = isLong ? &m_longValues : nullptr;
    uint8_t* data = payload.data();
    if (col.nDataType == kBit && n > 0) data[0] &= static_cast<uint8_t>(1u << (col.nBitPos & 7));
    // Text and xml come whole, line breaks and tabs as they are stored.
    value.strText = CellText(data, col.nDataType, n, col.nScale, longValues, col.nCodePage);
    value.nSize = n;
    return value;
}

void CRecordListModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || size_t(column) >= m_columns.size() || m_blockOffsets.empty()) return;
    if (m_pSortCancel) m_pSortCancel->store(true);
    m_pSortCancel = std::make_shared<std::atomic<bool>>(false);
    STSortJob job;
    job.strPath = m_strStorePath;
    job.column = m_columns[size_t(column)];
    job.nColumn = column;
    job.nColumns = m_columns.size();
    job.nStart = m_blockOffsets.front();
    // The last row may be cut short: it keeps its place at the end.
    job.nRows = m_nLastRowCells >= 0 ? m_nRows - 1 : m_nRows;
    job.eOrder = order;
    job.pCancel = m_pSortCancel;
    const uint64_t generation = ++m_nSortGeneration;
    m_bSorting = true;
    m_nSortColumn = column;
    emit sortStarted(column);
    QPointer<CRecordListModel> guard(this);
    tarnwick::CWorkerRegistry::Get().Start([job, guard, generation] {
        std::vector<int> result = ComputeOrder(job);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, generation, result = std::move(result)]() mutable {
                if (guard) guard->ApplyOrder(generation, std::move(result));
            },
            Qt::QueuedConnection);
        return 0;
    });
}

void CRecordListModel::ApplyOrder(uint64_t generation, std::vector<int> order) {
    if (generation != m_nSortGeneration) return;
    m_bSorting = false;
    if (!order.empty()) {
        emit layoutAboutToBeChanged();
        m_order = std::move(order);
        emit layoutChanged();
    }
    emit sortFinished(m_nSortColumn);
}

void CRecordListModel::DropOrder() {
    if (m_pSortCancel) m_pSortCancel->store(true);
    m_pSortCancel.reset();
    ++m_nSortGeneration;
    m_order.clear();
    m_order.shrink_to_fit();
    m_bSorting = false;
    m_nSortColumn = -1;
}

}  // namespace tarnwick::preview
