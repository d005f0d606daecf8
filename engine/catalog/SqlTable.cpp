#include "catalog/SqlTable.h"

#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "pages/PageFormat.h"
#include "platform/TextCodec.h"

CSqlTable::CSqlTable() : m_pColumnList(new CSqlList<CSqlColumn>) {}

bool CSqlTable::OwnsPageOfAllocUnit(uint16_t hi, uint32_t id) const {
    if (ferrox::page::IsPageOfAllocUnit(hi, id, m_nAllocUnitId, GetId())) return true;
    return std::any_of(m_laterPartitions.begin(), m_laterPartitions.end(), [&](const STTablePartition& p) {
        return p.nAllocUnitId != 0 && ferrox::page::AllocUnitIdOfHeader(hi, id) == p.nAllocUnitId;
    });
}

CSqlTable::~CSqlTable() {
    delete m_pColumnList;
    m_pColumnList = nullptr;
    m_pageList.RemoveAll();
    // A file that is missing or cannot be removed is left as it is: nothing to report.
    if (!m_strRecordStorePath.empty()) ::unlink(ferrox::Utf16ToUtf8(m_strRecordStorePath).c_str());
    if (!m_deletedRows.strStorePath.empty()) ::unlink(ferrox::Utf16ToUtf8(m_deletedRows.strStorePath).c_str());
    for (const auto& side : m_longValueFiles) ::unlink(ferrox::Utf16ToUtf8(side).c_str());
}

void CSqlTable::AddLongValueFile(const std::u16string& path) {
    if (!path.empty()) m_longValueFiles.push_back(path);
}

std::vector<std::u16string> CSqlTable::TakeWorkFiles() {
    std::vector<std::u16string> files = std::move(m_longValueFiles);
    m_longValueFiles.clear();
    if (!m_strRecordStorePath.empty()) files.push_back(std::move(m_strRecordStorePath));
    m_strRecordStorePath.clear();
    return files;
}

CSqlColumn* CSqlTable::FindColumn(uint32_t colId) const {
    return m_pColumnList && m_pColumnList->m_pHead ? m_pColumnList->m_pHead->Search(colId) : nullptr;
}

void CSqlTable::SortColumnsById() {
    if (!m_pColumnList) return;
    std::vector<CSqlColumn*> ordered;
    for (CSqlColumn* c = m_pColumnList->m_pHead; c; c = c->m_pNext) ordered.push_back(c);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const CSqlColumn* a, const CSqlColumn* b) { return a->GetColId() < b->GetColId(); });
    m_pColumnList->m_pHead = m_pColumnList->m_pTail = nullptr;
    for (CSqlColumn* c : ordered) AddTail(m_pColumnList, c);
}

const STSqlIndex* CSqlTable::FindIndex(int32_t indexId) const {
    for (const STSqlIndex& index : m_indexList)
        if (index.nIndexId == indexId) return &index;
    return nullptr;
}

bool CSqlTable::AddIndex(STSqlIndex index) {
    if (FindIndex(index.nIndexId)) return false;
    auto at = m_indexList.begin();
    while (at != m_indexList.end() && at->nIndexId < index.nIndexId) ++at;
    m_indexList.insert(at, std::move(index));
    return true;
}
