#include "export/RecordStoreRows.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "catalog/SqlTable.h"
#include "platform/TextCodec.h"
#include "records/RecordStoreFormat.h"

namespace tarnwick {

std::string UnreadableTableNote(const std::string& shownTable, const std::string& why) {
    return "table " + shownTable + " is left out: its rows cannot be read (" + why + ")";
}

bool STStoreEntry::IsEmptyValue() const { return ferrox::store::IsEmptyValue(nLengthWord); }

bool STStoreEntry::IsLongValue() const { return ferrox::store::IsLongValue(nLengthWord); }

CRecordStoreRows::EOpen CRecordStoreRows::Open(const CSqlTable& table, std::string* why) {
    size_t columns = 0;
    if (table.m_pColumnList)
        for (const CSqlColumn* c = table.m_pColumnList->m_pHead; c; c = c->m_pNext) ++columns;
    m_entries.assign(columns, STStoreEntry{});
    m_payloads.assign(columns, {});
    m_nTrailing = 0;
    m_longValues.SetRecordStore(table.m_strRecordStorePath);
    const std::string path = ferrox::Utf16ToUtf8(table.m_strRecordStorePath);
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        const int error = path.empty() ? ENOENT : errno;
        // The decoder creates the file with the first row it writes: none means no row.
        if (error == ENOENT && table.GetRecords() == 0) return EOpen::kNoRows;
        if (why)
            *why = path.empty() ? "it has no record store file"
                                : "its record store file " + path + " cannot be read: " + std::strerror(error);
        return EOpen::kUnreadable;
    }
    if (!m_file.Open(table.m_strRecordStorePath)) {
        if (why) *why = "its record store file " + path + " cannot be opened";
        return EOpen::kUnreadable;
    }
    return columns == 0 && m_file.GetLength() == 0 ? EOpen::kNoRows : EOpen::kOpened;
}

bool CRecordStoreRows::Next() {
    if (!m_file.IsOpen() || m_entries.empty()) return false;
    const uint64_t start = m_file.GetPosition();
    for (size_t i = 0; i < m_entries.size(); ++i) {
        uint8_t word[2];
        uint16_t count = 0;
        bool whole = m_file.Read(word, 2) == 2;
        uint16_t lengthWord = 0;
        if (whole) {
            lengthWord = static_cast<uint16_t>(word[0] | word[1] << 8);
            count = ferrox::store::PayloadSize(lengthWord);
            m_payloads[i].resize(count);
            whole = count == 0 || m_file.Read(m_payloads[i].data(), count) == count;
        }
        if (!whole) {
            m_nTrailing = m_file.GetLength() - start;
            m_file.Close();
            return false;
        }
        m_entries[i] = STStoreEntry{lengthWord, count ? m_payloads[i].data() : nullptr, count};
    }
    return true;
}

}  // namespace tarnwick
