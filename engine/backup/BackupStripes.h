#pragma once
// Stripes of damaged bytes in a tape-format backup file. Ransomware that encrypts part of a file
// hits the backup file at its own offsets, every 128 KB say; the pages inside lie at 0, 512 or
// 4096 past those boundaries and skip the extents the database did not use, so the stripes are
// not periodic in the pages' ids. They are found in the file's 8 KB windows as they are read
// (each window taken as a page is by the stripe finder), and each placed page is then told the
// bytes of it that a stripe covers.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "backup/BackupMedium.h"
#include "pages/StripeFinder.h"

namespace ferrox::backup {

class CBackupStripes {
public:
    // The file's bytes, in order, in pieces at their offsets (a gap starts a new window).
    void Add(uint64_t offset, const uint8_t* data, size_t n);
    // Sets the stripes from the windows added, reading hit windows again from the medium.
    void Finish(const CBackupMedium& medium);
    bool IsEmpty() const { return m_stripes.empty(); }
    // The damaged bytes of the 8 KB at offset, as ranges relative to it, where the stripe's
    // bytes there look as encryption leaves them.
    std::vector<std::pair<uint32_t, uint32_t>> RangesAt(const CBackupMedium& medium, uint64_t offset) const;
    // "bytes 0 to 127 of every 131072 from byte 8192 (...)" for the report, one per stripe.
    std::vector<std::string> Describe() const;

private:
    bool InstanceLooksRandom(const CBackupMedium& medium, uint64_t start, const STStripe& s) const;

    CStripeFinder m_finder;
    std::vector<uint8_t> m_window;
    uint64_t m_nWindowStart = 0;
    size_t m_nFilled = 0;
    uint64_t m_nWindows = 0;   // one past the highest window added
    std::vector<STStripe> m_stripes;   // in 8 KB windows of the file
};

}  // namespace ferrox::backup
