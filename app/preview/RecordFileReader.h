#pragma once
// Positioned, windowed reads of a record store file: the scan of a load and the row reads
// of the list both cost a memory copy per value, the file being read 1 MiB at a time.
#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick::preview {

class CRecordFileReader {
public:
    CRecordFileReader() = default;
    ~CRecordFileReader() { Close(); }
    CRecordFileReader(const CRecordFileReader&) = delete;
    CRecordFileReader& operator=(const CRecordFileReader&) = delete;

    bool Open(const std::u16string& path);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    uint64_t GetLength() const { return m_nLength; }
    uint64_t GetPos() const { return m_nPos; }
    bool Seek(uint64_t pos);
    // All n bytes or nothing; the position moves only on success.
    bool Read(uint8_t* out, size_t n);
    bool Skip(size_t n);

private:
    bool Fill(uint64_t pos, size_t n);
    int m_fd = -1;
    uint64_t m_nLength = 0;
    uint64_t m_nPos = 0;
    uint64_t m_nWindowStart = 0;
    std::vector<uint8_t> m_window;
};

}  // namespace tarnwick::preview
