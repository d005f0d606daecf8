#pragma once
// The long-value file of one table, read back through one descriptor. Values are read at
// their locations through a read-ahead buffer, so a consumer that takes them in row order
// reads the file sequentially.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/FerroxExport.h"
#include "platform/FileAppender.h"
#include "records/RecordStoreFormat.h"

class FERROXU_API CLongValueFile {
public:
    CLongValueFile() = default;
    ~CLongValueFile() { Close(); }
    CLongValueFile(const CLongValueFile&) = delete;
    CLongValueFile& operator=(const CLongValueFile&) = delete;

    // The long-value file of a record store file. Opened on the first read: a table without
    // long values has none. A missing file makes every location unreadable.
    void SetRecordStore(const std::u16string& recordStorePath);
    void Close();
    const std::u16string& GetPath() const { return m_strPath; }

    // A location is readable when it starts inside the file or at its end; a value that runs
    // past the end gives the bytes that are there, as a short file would.
    bool IsReadable(const ferrox::store::STLocation& at) const;
    // The bytes of the value that the file holds.
    uint64_t AvailableLength(const ferrox::store::STLocation& at) const;
    // The whole value; false (and nothing) when the location is not readable.
    bool ReadAll(const ferrox::store::STLocation& at, std::vector<uint8_t>& bytes) const;
    // Up to n bytes of the value from its byte pos on; 0 at the value's end.
    size_t ReadPiece(const ferrox::store::STLocation& at, uint64_t pos, uint8_t* out, size_t n) const;

private:
    bool Ready() const;
    std::u16string m_strPath;
    mutable int m_fd = -1;
    mutable bool m_bTried = false;
    mutable uint64_t m_nSize = 0;
    mutable std::vector<uint8_t> m_buffer;
    mutable uint64_t m_nBufferStart = 0;
    mutable size_t m_nBufferFill = 0;
};

// The long-value file of one table being written: values appended one after the other.
class FERROXU_API CLongValueAppender {
public:
    CLongValueAppender() = default;
    CLongValueAppender(const CLongValueAppender&) = delete;
    CLongValueAppender& operator=(const CLongValueAppender&) = delete;

    // Creates the file (readable by its user only) on first use; false when it cannot be.
    bool Open(const std::u16string& path);
    bool IsOpen() const { return m_file.IsOpen(); }
    // Where the next byte goes: a file that already held values keeps them.
    uint64_t GetOffset() const { return m_nBase + m_file.GetBytesWritten(); }
    void Append(const uint8_t* bytes, size_t n) { m_file.Append(bytes, n); }
    bool Close() { return m_file.Close(); }
    bool HasFailed() const { return m_file.HasFailed(); }
    int GetErrorNumber() const { return m_file.GetErrorNumber(); }

private:
    CFileAppender m_file;
    uint64_t m_nBase = 0;
};
