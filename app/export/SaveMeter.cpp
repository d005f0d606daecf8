#include "export/SaveMeter.h"

#include <sys/stat.h>

#include "catalog/SqlTable.h"
#include "platform/TextCodec.h"

CSaveMeter g_saveMeter;

uint64_t CSaveMeter::RecordStoreBytes(const CSqlTable& table) {
    struct stat st {};
    if (table.m_strRecordStorePath.empty() || ::stat(ferrox::Utf16ToUtf8(table.m_strRecordStorePath).c_str(), &st) != 0)
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

uint64_t CSaveMeter::RecordStoreBytes(const std::vector<tarnwick::names::STExportTable>& plan) {
    uint64_t total = 0;
    for (const tarnwick::names::STExportTable& entry : plan) total += RecordStoreBytes(*entry.pTable);
    return total;
}

void CSaveMeter::Begin(uint64_t storeBytes) {
    m_nStoreBytes = storeBytes;
    m_nStoreBytesDone = 0;
    m_nRowsDone = 0;
    m_nBytesWritten = 0;
    SetTable({});
}

void CSaveMeter::SetTable(std::u16string_view name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strTable = name;
}

STSaveProgress CSaveMeter::Get() const {
    STSaveProgress progress;
    progress.nStoreBytes = m_nStoreBytes.load(std::memory_order_relaxed);
    progress.nStoreBytesDone = m_nStoreBytesDone.load(std::memory_order_relaxed);
    progress.nRowsDone = m_nRowsDone.load(std::memory_order_relaxed);
    progress.nBytesWritten = m_nBytesWritten.load(std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(m_mutex);
    progress.strTable = m_strTable;
    return progress;
}
