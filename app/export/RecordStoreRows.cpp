#include "export/RecordStoreRows.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "catalog/SqlTable.h"
#include "export/ExportNames.h"
#include "platform/TextCodec.h"
#include "records/RecordStoreFormat.h"

namespace tarnwick {

std::string UnreadableTableNote(const std::string& shownTable, const std::string& why) {
    return "table " + shownTable + " is left out: its rows cannot be read (" + why + ")";
}

std::vector<std::string> UnreadableTableNotes(const CSqlDataContainer& container) {
    std::vector<std::string> notes;
    for (const names::STExportTable& entry : names::BuildExportPlan(&container)) {
        std::string why;
        if (CheckRecordStore(*entry.pTable, &why) == EStoreOpen::kUnreadable)
            notes.push_back(UnreadableTableNote(ferrox::Utf16ToUtf8(entry.QualifiedName()), why));
    }
    return notes;
}

bool STStoreEntry::IsEmptyValue() const { return ferrox::store::IsEmptyValue(nLengthWord); }

bool STStoreEntry::IsLongValue() const { return ferrox::store::IsLongValue(nLengthWord); }

size_t StoreColumnCount(const CSqlTable& table) {
    size_t columns = 0;
    if (table.m_pColumnList)
        for (const CSqlColumn* c = table.m_pColumnList->m_pHead; c; c = c->m_pNext) ++columns;
    return columns;
}

EStoreOpen CheckRecordStore(const CSqlTable& table, std::string* why) {
    const std::string path = ferrox::Utf16ToUtf8(table.m_strRecordStorePath);
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        const int error = path.empty() ? ENOENT : errno;
        // The decoder creates the file with the first row it writes: none means no row.
        if (error == ENOENT && table.GetRecords() == 0) return EStoreOpen::kNoRows;
        if (why)
            *why = path.empty() ? "it has no record store file"
                                : "its record store file " + path + " cannot be read: " + std::strerror(error);
        return EStoreOpen::kUnreadable;
    }
    const int fd = S_ISREG(st.st_mode) ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) {
        if (why) *why = "its record store file " + path + " cannot be opened";
        return EStoreOpen::kUnreadable;
    }
    ::close(fd);
    return StoreColumnCount(table) == 0 && st.st_size == 0 ? EStoreOpen::kNoRows : EStoreOpen::kOpened;
}

bool ReadStoreRow(const uint8_t*& p, const uint8_t* end, std::vector<STStoreEntry>& entries) {
    const uint8_t* q = p;
    for (STStoreEntry& entry : entries) {
        if (end - q < 2) return false;
        const uint16_t lengthWord = static_cast<uint16_t>(q[0] | q[1] << 8);
        const uint16_t count = ferrox::store::PayloadSize(lengthWord);
        q += 2;
        if (end - q < count) return false;
        entry = STStoreEntry{lengthWord, count ? q : nullptr, count};
        q += count;
    }
    p = q;
    return true;
}

}  // namespace tarnwick
