#pragma once
// Writer and reader of record store files. The writer stays open for a whole table and
// buffers; the bytes and their order are those of one append per entry.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/FerroxExport.h"
#include "platform/FileAppender.h"
#include "records/LongValueFile.h"
#include "records/RecordStoreFormat.h"

// Every failure to create, write or close the store or its long-value file is noted as the
// run's work file failure (which ends the run), so no caller can lose rows by not asking.
class FERROXU_API CRecordStoreWriter {
public:
    CRecordStoreWriter() = default;
    ~CRecordStoreWriter() { Close(); }
    CRecordStoreWriter(const CRecordStoreWriter&) = delete;
    CRecordStoreWriter& operator=(const CRecordStoreWriter&) = delete;

    // Opens for appending, creating the file when missing, never truncating it. The table's
    // long-value file is opened beside it with the first long value.
    bool Open(const std::u16string& path);
    bool IsOpen() const { return m_file.IsOpen(); }
    // Appends a length word and, unless it is 0 or the empty-value word, its payload.
    void AppendEntry(uint16_t lengthWord, const uint8_t* payload);
    void AppendNull() { AppendEntry(ferrox::store::kNullEntry, nullptr); }
    void AppendValue(const uint8_t* bytes, size_t size);
    // The long-value file, created when missing; false when it cannot be.
    bool OpenLongValues();
    const std::u16string& GetLongValuePath() const { return m_strLongValuePath; }
    CLongValueAppender& LongValues() { return m_longValues; }
    // The entry of a value whose bytes were appended to the long-value file.
    void AppendLocation(const ferrox::store::STLocation& at);
    // A whole long value: its bytes into the long-value file and its location into the entry
    // (a location no file holds when the long-value file cannot be created).
    void AppendLongValue(const uint8_t* bytes, size_t size);
    bool Flush();
    bool Close();
    bool HasFailed() const { return m_file.HasFailed() || m_longValues.HasFailed(); }

private:
    // True while nothing failed (the open included); notes the first failure of either file.
    bool CheckWritten();
    CFileAppender m_file;
    std::u16string m_strPath;
    std::u16string m_strLongValuePath;
    CLongValueAppender m_longValues;
    bool m_bFailureNoted = false;
};

// One entry as read back.
struct STStoreEntry {
    uint16_t nWord = 0;
    std::vector<uint8_t> payload;

    bool IsNull() const { return ferrox::store::IsNull(nWord); }
    bool IsEmptyValue() const { return ferrox::store::IsEmptyValue(nWord); }
    bool IsLongValue() const { return ferrox::store::IsLongValue(nWord); }
    ferrox::store::STLocation Location() const {
        return ferrox::store::DecodeLocation(payload.data(), static_cast<uint32_t>(payload.size()));
    }
    // The long-value file of the store the entry was read from; valid while its reader is.
    const CLongValueFile* pLongValues = nullptr;
    // The bytes of a long value; false when its location is not readable.
    bool ReadLongValue(std::vector<uint8_t>& bytes) const;
};

class FERROXU_API CRecordStoreReader {
public:
    CRecordStoreReader() = default;
    ~CRecordStoreReader() { Close(); }
    CRecordStoreReader(const CRecordStoreReader&) = delete;
    CRecordStoreReader& operator=(const CRecordStoreReader&) = delete;

    bool Open(const std::u16string& path);
    void Close();
    // False at the end of the file, including a file that ends inside an entry.
    bool ReadEntry(STStoreEntry& entry);
    // Reads one row of n entries; false when the file ended before the row was complete.
    bool ReadRow(size_t n, std::vector<STStoreEntry>& row);
    const CLongValueFile& LongValues() const { return m_longValues; }

private:
    CLongValueFile m_longValues;
    bool Fill(uint8_t* out, size_t n);
    int m_fd = -1;
    std::vector<uint8_t> m_buffer;
    size_t m_nPos = 0;
    size_t m_nEnd = 0;
};
