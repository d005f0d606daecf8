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
#include "records/RecordStoreFormat.h"

class FERROXU_API CRecordStoreWriter {
public:
    CRecordStoreWriter() = default;
    CRecordStoreWriter(const CRecordStoreWriter&) = delete;
    CRecordStoreWriter& operator=(const CRecordStoreWriter&) = delete;

    // Opens for appending, creating the file when missing, never truncating it.
    bool Open(const std::u16string& path);
    bool IsOpen() const { return m_file.IsOpen(); }
    // Appends a length word and, unless it is 0 or the empty-value word, its payload.
    void AppendEntry(uint16_t lengthWord, const uint8_t* payload);
    void AppendNull() { AppendEntry(ferrox::store::kNullEntry, nullptr); }
    void AppendValue(const uint8_t* bytes, size_t size);
    void AppendSideFile(const std::u16string& path);
    bool Flush() { return m_file.Flush(); }
    bool Close() { return m_file.Close(); }
    bool HasFailed() const { return m_file.HasFailed(); }

private:
    CFileAppender m_file;
};

// One entry as read back.
struct STStoreEntry {
    uint16_t nWord = 0;
    std::vector<uint8_t> payload;

    bool IsNull() const { return ferrox::store::IsNull(nWord); }
    bool IsEmptyValue() const { return ferrox::store::IsEmptyValue(nWord); }
    bool IsSideFile() const { return ferrox::store::IsSideFile(nWord); }
    std::u16string SideFilePath() const;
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

private:
    bool Fill(uint8_t* out, size_t n);
    int m_fd = -1;
    std::vector<uint8_t> m_buffer;
    size_t m_nPos = 0;
    size_t m_nEnd = 0;
};

// The whole content of a side file; empty when it cannot be read.
FERROXU_API std::vector<uint8_t> ReadSideFile(const std::u16string& path);
