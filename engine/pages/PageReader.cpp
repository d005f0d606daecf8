#include "pages/PageReader.h"

#include <algorithm>

#include "pages/ByteOrder.h"
#include "pages/HeaderCensus.h"
#include "pages/TornBits.h"

namespace ferrox {

bool CPageReader::Open(const std::u16string& name) {
    m_strError.clear();
    Attach(OpenPageSource(name, &m_strError));
    m_strName = name;
    if (IsOpen()) m_pCensus = CHeaderCensus::FindRecording(name);
    return IsOpen();
}

void CPageReader::Attach(std::shared_ptr<const CPageSource> source) {
    m_pSource = std::move(source);
    m_strName.clear();
    m_pCensus.reset();
    m_fileIds.clear();
    m_sizes.clear();
    m_nWindowBytes = 0;
    m_nLastProbeKey = UINT64_MAX;
    if (!m_pSource) return;
    for (const STSourceFile& file : m_pSource->GetFiles()) {
        if (file.IsMissing()) continue;
        m_fileIds.push_back(file.nFileId);
        if (m_sizes.size() <= file.nFileId) m_sizes.resize(size_t(file.nFileId) + 1, 0);
        m_sizes[file.nFileId] = m_pSource->GetSize(file.nFileId);
    }
}

uint32_t CPageReader::GetPageCount(uint16_t file) const {
    return static_cast<uint32_t>(std::min<uint64_t>(GetSize(file) / page::kPageSize, UINT32_MAX));
}

EPageState CPageReader::Locate(STPageId id) const {
    if (!std::binary_search(m_fileIds.begin(), m_fileIds.end(), id.nFile)) return EPageState::kNoFile;
    return PageInside(id) ? EPageState::kInside : EPageState::kPastEnd;
}

size_t CPageReader::Fetch(uint16_t file, uint64_t offset, void* buffer, size_t n) const {
    if (!m_pSource) return 0;
    if (m_pCensus)
        if (const size_t kept = m_pCensus->ReadAhead(file, offset, buffer, n)) return kept;
    const size_t got = m_pSource->ReadAt(file, offset, buffer, n);
    if (m_pCensus && got >= page::kPageSize && offset % page::kPageSize == 0)
        m_pCensus->Note(file, GetSize(file), static_cast<uint32_t>(offset / page::kPageSize),
                        static_cast<const uint8_t*>(buffer), got / page::kPageSize);
    return got;
}

size_t CPageReader::ReadAt(uint16_t file, uint64_t offset, void* buffer, size_t n) const {
    return Fetch(file, offset, buffer, n);
}

bool CPageReader::ReadPage(STPageId id, uint8_t* buffer) const {
    if (ReadAt(id.nFile, id.GetOffset(), buffer, page::kPageSize) != page::kPageSize) return false;
    // Torn bits named by a header that is not the page's own would put wrong bits in place.
    if (HasTornBits(buffer) && HeaderNamesPage(buffer, id)) return RestoreTornBits(buffer);
    return true;
}

uint32_t CPageReader::ReadRun(STPageId first, uint32_t count, uint8_t* buffer) const {
    const size_t got = ReadAt(first.nFile, first.GetOffset(), buffer, size_t(count) * page::kPageSize);
    return static_cast<uint32_t>(got / page::kPageSize);
}

bool CPageReader::Probe(uint16_t file, uint64_t offset, uint8_t* out, size_t n) const {
    const auto inWindow = [&] {
        return file == m_nWindowFile && offset >= m_nWindowStart && offset + n <= m_nWindowStart + m_nWindowBytes;
    };
    const uint64_t key = STPageId(file, static_cast<uint32_t>(offset / page::kPageSize)).GetKey();
    if (!inWindow() && m_nLastProbeKey != UINT64_MAX && key == m_nLastProbeKey + 1 && m_pSource) {
        // The scan has moved on to the next page: read it and the pages after it at once.
        m_window.resize(kWindowPages * page::kPageSize);
        m_nWindowFile = file;
        m_nWindowStart = (offset / page::kPageSize) * page::kPageSize;
        m_nWindowBytes = Fetch(file, m_nWindowStart, m_window.data(), m_window.size());
    }
    m_nLastProbeKey = key;
    if (inWindow()) {
        std::copy_n(m_window.data() + (offset - m_nWindowStart), n, out);
        return true;
    }
    return ReadAt(file, offset, out, n) == n;
}

uint16_t CPageReader::ReadU16(STPageId id, uint32_t field) const {
    uint8_t bytes[2] = {0, 0};
    if (!Probe(id.nFile, id.GetOffset() + field, bytes, 2)) return 0;
    return LoadU16(bytes);
}

uint32_t CPageReader::ReadU32(STPageId id, uint32_t field) const {
    uint8_t bytes[4] = {0, 0, 0, 0};
    if (!Probe(id.nFile, id.GetOffset() + field, bytes, 4)) return 0;
    return LoadU32(bytes);
}

STPageId CPageReader::ReadPageId(STPageId id, uint32_t field) const {
    uint8_t bytes[page::kPagePointerSize] = {};
    if (!Probe(id.nFile, id.GetOffset() + field, bytes, sizeof bytes)) return {};
    return LoadPageId(bytes);
}

}  // namespace ferrox
