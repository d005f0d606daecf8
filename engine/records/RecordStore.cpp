#include "records/RecordStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pages/ByteOrder.h"
#include "platform/TextCodec.h"
#include "workarea/WorkFileFailure.h"

using namespace ferrox;

namespace {
constexpr size_t kReadBuffer = 1 << 16;
}  // namespace

bool CRecordStoreWriter::Open(const std::u16string& path) {
    m_strPath = path;
    m_bFailureNoted = false;
    // Record store files hold recovered data: readable by their user only.
    m_strLongValuePath = store::LongValuePath(path);
    if (m_file.Open(path, false, 0600)) return true;
    // An empty path is a work folder that cannot be used, which its check has noted already.
    CWorkFileFailure::Note(path, "creating", m_file.GetErrorNumber());
    m_bFailureNoted = true;
    return false;
}

bool CRecordStoreWriter::OpenLongValues() {
    if (m_longValues.Open(m_strLongValuePath)) return true;
    if (!m_bFailureNoted) CWorkFileFailure::Note(m_strLongValuePath, "creating", m_longValues.GetErrorNumber());
    m_bFailureNoted = true;
    return false;
}

bool CRecordStoreWriter::CheckWritten() {
    if (HasFailed() && !m_bFailureNoted) {
        // Both fail together only at Close, which flushed the long values first.
        const bool store = !m_longValues.HasFailed();
        CWorkFileFailure::Note(store ? m_strPath : m_strLongValuePath, "writing",
                               store ? m_file.GetErrorNumber() : m_longValues.GetErrorNumber());
        m_bFailureNoted = true;
    }
    return !m_bFailureNoted;
}

bool CRecordStoreWriter::Flush() {
    m_file.Flush();
    return CheckWritten();
}

bool CRecordStoreWriter::Close() {
    if (m_longValues.IsOpen()) m_longValues.Close();
    if (m_file.IsOpen()) m_file.Close();
    return CheckWritten();
}

void CRecordStoreWriter::AppendLocation(const store::STLocation& at) {
    uint8_t payload[store::kLocationSize];
    store::EncodeLocation(at, payload);
    AppendEntry(static_cast<uint16_t>(store::kLongValueFlag | store::kLocationSize), payload);
}

void CRecordStoreWriter::AppendLongValue(const uint8_t* bytes, size_t size) {
    store::STLocation at;
    if (OpenLongValues()) {
        at.nOffset = m_longValues.GetOffset();
        at.nLength = size;
        m_longValues.Append(bytes, size);
    }
    AppendLocation(at);
}

void CRecordStoreWriter::AppendEntry(uint16_t word, const uint8_t* payload) {
    uint8_t lengthWord[2];
    StoreU16(lengthWord, word);
    m_file.Append(lengthWord, 2);
    const uint16_t size = store::PayloadSize(word);
    if (size > 0 && payload) m_file.Append(payload, size);
    // The long-value bytes of a location entry were appended just before it.
    if (HasFailed()) CheckWritten();
}

void CRecordStoreWriter::AppendValue(const uint8_t* bytes, size_t size) {
    if (size == 0) {
        AppendEntry(store::kEmptyValue, nullptr);
        return;
    }
    // A stored value never exceeds a page, so it always fits the 15-bit length.
    if (size > store::kLengthMask) size = store::kLengthMask;
    AppendEntry(static_cast<uint16_t>(size), bytes);
}

bool STStoreEntry::ReadLongValue(std::vector<uint8_t>& bytes) const {
    bytes.clear();
    return IsLongValue() && pLongValues && pLongValues->ReadAll(Location(), bytes);
}

bool CRecordStoreReader::Open(const std::u16string& path) {
    Close();
    if (path.empty()) return false;
    m_fd = ::open(Utf16ToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
    m_buffer.resize(kReadBuffer);
    m_nPos = m_nEnd = 0;
    m_longValues.SetRecordStore(path);
    return m_fd >= 0;
}

void CRecordStoreReader::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

bool CRecordStoreReader::Fill(uint8_t* out, size_t n) {
    while (n > 0) {
        if (m_nPos == m_nEnd) {
            if (m_fd < 0) return false;
            ssize_t got;
            do {
                got = ::read(m_fd, m_buffer.data(), m_buffer.size());
            } while (got < 0 && errno == EINTR);
            if (got <= 0) return false;
            m_nPos = 0;
            m_nEnd = static_cast<size_t>(got);
        }
        const size_t take = std::min(n, m_nEnd - m_nPos);
        std::memcpy(out, m_buffer.data() + m_nPos, take);
        m_nPos += take;
        out += take;
        n -= take;
    }
    return true;
}

bool CRecordStoreReader::ReadEntry(STStoreEntry& entry) {
    uint8_t word[2];
    if (!Fill(word, 2)) return false;
    entry.nWord = LoadU16(word);
    entry.pLongValues = &m_longValues;
    entry.payload.resize(store::PayloadSize(entry.nWord));
    return entry.payload.empty() || Fill(entry.payload.data(), entry.payload.size());
}

bool CRecordStoreReader::ReadRow(size_t n, std::vector<STStoreEntry>& row) {
    row.resize(n);
    for (size_t i = 0; i < n; ++i)
        if (!ReadEntry(row[i])) return false;
    return true;
}
