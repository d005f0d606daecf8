#include "backup/BackupStripes.h"

#include <algorithm>
#include <cstring>

#include "pages/PageFormat.h"

namespace ferrox::backup {

namespace {

constexpr uint64_t kWindow = page::kPageSize;
// The windows looked at: every one of the first 16 MB, then one 256-window span in eight. A
// stripe hits the whole file, and each span holds every place of every period, so its
// geometry is found from those; whether it hit a page is then told page by page from the
// page's own bytes.
constexpr uint64_t kDenseWindows = 2048;
constexpr uint64_t kSpanWindows = 256;
constexpr uint64_t kSpansPerLook = 8;

bool IsLookedAt(uint64_t window) {
    return CStripeFinder::IsLookedAt(static_cast<uint32_t>(window)) &&
           (window < kDenseWindows || (window / kSpanWindows) % kSpansPerLook == 0);
}

}  // namespace

void CBackupStripes::Add(uint64_t offset, const uint8_t* data, size_t n) {
    if (m_window.empty()) m_window.resize(kWindow);
    if (offset != m_nWindowStart + m_nFilled) {
        // A gap: the window the bytes start is only taken from its own start.
        m_nWindowStart = (offset + kWindow - 1) / kWindow * kWindow;
        m_nFilled = 0;
        const uint64_t skip = std::min<uint64_t>(m_nWindowStart - offset, n);
        data += skip;
        n -= static_cast<size_t>(skip);
    }
    while (n > 0) {
        const uint64_t index = m_nWindowStart / kWindow;
        // A window the finder does not look at is not copied either.
        const bool looked = IsLookedAt(index);
        const size_t take = std::min<size_t>(n, kWindow - m_nFilled);
        if (looked) std::memcpy(m_window.data() + m_nFilled, data, take);
        m_nFilled += take;
        data += take;
        n -= take;
        if (m_nFilled < kWindow) break;
        if (looked) m_finder.AddPage(static_cast<uint32_t>(index), m_window.data());
        m_nWindows = std::max(m_nWindows, index + 1);
        m_nWindowStart += kWindow;
        m_nFilled = 0;
    }
}

void CBackupStripes::Finish(const CBackupMedium& medium) {
    m_stripes = m_finder.Finish(
        [&](uint64_t w, uint8_t* out) { return medium.ReadAt(w * kWindow, out, kWindow) == kWindow; }, m_nWindows);
    m_window.clear();
    m_window.shrink_to_fit();
}

bool CBackupStripes::InstanceLooksRandom(const CBackupMedium& medium, uint64_t start, const STStripe& s) const {
    uint8_t block[CStripeFinder::kBlock];
    for (uint32_t b = s.nInnerStart; b < s.nInnerEnd; b += CStripeFinder::kBlock)
        if (medium.ReadAt(start + b, block, sizeof block) == sizeof block && CStripeFinder::LooksRandom(block)) return true;
    return false;
}

std::vector<std::pair<uint32_t, uint32_t>> CBackupStripes::RangesAt(const CBackupMedium& medium, uint64_t offset) const {
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    for (const STStripe& s : m_stripes) {
        const uint64_t period = uint64_t(s.nPeriod) * kWindow;
        const uint64_t base = uint64_t(s.nResidue) * kWindow;   // window start of the first instance
        // The instances whose bytes [start + nStart, start + nEnd) meet [offset, offset + kWindow).
        const uint64_t lowest = offset + 1 > base + s.nEnd ? (offset + 1 - base - s.nEnd + period - 1) / period : 0;
        for (uint64_t k = lowest;; ++k) {
            const uint64_t start = base + k * period;
            if (start + s.nStart >= offset + kWindow) break;
            const uint64_t from = std::max(offset, start + s.nStart), to = std::min(offset + kWindow, start + s.nEnd);
            if (from < to && InstanceLooksRandom(medium, start, s))
                ranges.emplace_back(static_cast<uint32_t>(from - offset), static_cast<uint32_t>(to - offset));
        }
    }
    return ranges;
}

std::vector<std::string> CBackupStripes::Describe() const {
    std::vector<std::string> out;
    for (const STStripe& s : m_stripes)
        out.push_back("bytes " + std::to_string(s.nStart) + " to " + std::to_string(s.nEnd - 1) + " of every " +
                      std::to_string(uint64_t(s.nPeriod) * kWindow) + " bytes of the file from byte " +
                      std::to_string(uint64_t(s.nResidue) * kWindow));
    return out;
}

}  // namespace ferrox::backup
