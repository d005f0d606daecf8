#include "backup/BackupCatalog.h"

#include <algorithm>
#include <cstdio>

#include "backup/BackupFormat.h"
#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"

namespace ferrox::backup {

const char* BackupKindName(EBackupKind kind) {
    switch (kind) {
    case EBackupKind::Full: return "full";
    case EBackupKind::Differential: return "differential";
    case EBackupKind::Log: return "log";
    default: return "other";
    }
}

namespace {

// Blocks start on this boundary; a damaged block is left for the next one.
constexpr uint64_t kResyncStep = 512;
// Descriptor blocks are small; their fixed part and names lie within this many bytes.
constexpr size_t kBlockReadSize = 1024;
constexpr size_t kMaxConfigurationBytes = 1u << 20;
// A data block's pages begin within this many bytes of its damaged stream header.
constexpr uint64_t kMaxDataLead = 64 * 1024;

constexpr uint64_t AlignUp(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

bool IsTagText(uint32_t tag) {
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(tag >> (8 * i));
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// UTF-16 text named by a (byte size, offset) pair inside a span; empty when it lies outside.
std::u16string TextAt(const uint8_t* base, size_t n, size_t pairPos) {
    if (pairPos + 4 > n) return {};
    const size_t size = LoadU16(base + pairPos);
    const size_t off = LoadU16(base + pairPos + 2);
    if (off + size > n) return {};
    std::u16string s(size / 2, u'\0');
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char16_t>(LoadU16(base + off + 2 * i));
    while (!s.empty() && s.back() == u'\0') s.pop_back();
    return s;
}

bool IsBlockType(uint32_t tag) {
    for (uint32_t t : {kTape, kSfmb, kSset, kVolb, kMsci, kMsda, kMstl, kMsls, kEset})
        if (tag == t) return true;
    return false;
}

struct STStreamHeader {
    uint32_t nId = 0;
    uint64_t nLength = 0;
    uint16_t nEncryption = 0;
};

bool ReadStreamHeader(const CBackupMedium& m, uint64_t pos, STStreamHeader* out) {
    uint8_t h[kStreamHeaderSize];
    if (m.ReadAt(pos, h, sizeof h) != sizeof h) return false;
    out->nId = LoadU32(h + kStreamId);
    out->nLength = LoadU64(h + kStreamLength);
    out->nEncryption = LoadU16(h + kStreamEncryption);
    return IsTagText(out->nId) && !IsBlockType(out->nId);
}

void ReadSsetBlock(const uint8_t* b, size_t n, STBackupSet* set) {
    if (n < kSsetBlockSize) return;
    set->nPosition = LoadU16(b + kSsetNumber);
    set->strSetName = TextAt(b, n, kSsetName);
    set->strUser = TextAt(b, n, kSsetUser);
    set->strStart = CBackupCatalog::PackedDate(b + kSsetWriteDate);
    const uint32_t attr = LoadU32(b + kSsetAttributes);
    if (attr & kSsetIncrementalBit) set->kind = EBackupKind::Log;
    else if (attr & kSsetDifferentialBit) set->kind = EBackupKind::Differential;
    else if (attr & (kSsetNormalBit | kSsetCopyBit)) set->kind = EBackupKind::Full;
}

class CSetWalker {
public:
    CSetWalker(const CBackupMedium& m, size_t nMedium, std::vector<std::string>* damage, const std::string& name)
        : m_m(m), m_nMedium(nMedium), m_pDamage(damage), m_strName(name) {}

    std::vector<STBackupSet> Walk() {
        uint64_t pos = 0;
        const uint64_t size = m_m.GetStreamSize();
        while (pos + kBlockHeaderSize <= size) {
            uint64_t next = Block(pos);
            // Pages where a block was looked for, before the set's log: the data block before
            // them was damaged.
            if (next <= pos && !m_bLogSeen && StartsPage(pos)) next = PagesWithoutBlock(pos);
            if (next > pos) {
                // The first block read after damage: what lay between is named.
                // A tape header lost at the file's start is named with the file.
                const bool namedHead = m_nDamagedFrom == 0 && m_m.IsHeadDamaged() && m_m.GetKind() == EMediumKind::Tape;
                if (m_nDamagedFrom != UINT64_MAX && !namedHead)
                    Note("bytes " + std::to_string(m_nDamagedFrom) + " to " + std::to_string(pos - 1) +
                         " hold no readable descriptor block or stream; they were skipped to the next block");
                m_nDamagedFrom = UINT64_MAX;
            } else if (m_nDamagedFrom == UINT64_MAX) {
                m_nDamagedFrom = pos;
            }
            pos = next > pos ? next : AlignUp(pos + 1, kResyncStep);
        }
        if (m_bOpen) m_sets.push_back(std::move(m_cur));
        return std::move(m_sets);
    }

private:
    void Note(const std::string& what) {
        if (!m_pDamage) return;
        const char* where = m_m.GetKind() == EMediumKind::Compressed ? " (bytes of its decoded stream)" : "";
        m_pDamage->push_back((m_strName.empty() ? std::string() : m_strName + ": ") + what + where);
    }

    // A set's blocks met while none is open: its start block was lost, and the set is read
    // from the blocks it still has (its kind, database and files from its configuration).
    void OpenWithoutStart(uint64_t pos) {
        m_cur = STBackupSet{};
        m_cur.media.push_back(m_nMedium);
        m_cur.nPosition = static_cast<uint32_t>(m_sets.size() + 1);
        m_bOpen = true;
        Note("the start block of backup set " + std::to_string(m_cur.nPosition) +
             " is damaged (its name, user and number are lost); the set was read from its blocks from byte " +
             std::to_string(pos) + " on");
    }

    // Reads the block at pos; returns where the next block starts (pos or less: resync).
    uint64_t Block(uint64_t pos) {
        uint8_t b[kBlockReadSize];
        const size_t n = m_m.ReadAt(pos, b, sizeof b);
        // Short inside the stream: a compressed chunk that does not decode; the walk goes on
        // past it.
        if (n < kBlockHeaderSize) return pos + kBlockHeaderSize <= m_m.GetStreamSize() ? 0 : m_m.GetStreamSize();
        const uint32_t type = LoadU32(b + kBlockType);
        // After damage, bytes of a stream's data may look like a tag: only a known block ends it.
        if (!IsTagText(type) || (m_nDamagedFrom != UINT64_MAX && !IsBlockType(type))) return 0;
        const uint64_t first = LoadU16(b + kBlockFirstStream);
        if (type == kSfmb) return pos + AlignUp(std::max<uint64_t>(first, kResyncStep), kResyncStep);
        if (first < kBlockHeaderSize) return 0;
        if (!m_bOpen && (type == kVolb || type == kMsci || type == kMsda)) OpenWithoutStart(pos);
        if (type == kMstl) m_bLogSeen = true;
        if (type == kSset) {
            m_bLogSeen = false;
            if (m_bOpen) m_sets.push_back(std::move(m_cur));
            m_cur = STBackupSet{};
            m_cur.media.push_back(m_nMedium);
            m_bOpen = true;
            ReadSsetBlock(b, n, &m_cur);
        } else if (type == kEset && m_bOpen) {
            m_cur.bEnded = true;
        }
        return Streams(type, pos + first);
    }

    // Walks the block's streams up to its pad stream; returns where the next block starts.
    uint64_t Streams(uint32_t blockType, uint64_t s) {
        const uint64_t size = m_m.GetStreamSize();
        STStreamHeader h;
        while (s + kStreamHeaderSize <= size && ReadStreamHeader(m_m, s, &h)) {
            const uint64_t data = s + kStreamHeaderSize;
            const uint64_t avail = size - data;
            const uint64_t len = std::min(h.nLength, avail);
            if (m_bOpen) Stream(blockType, h, data, len);
            if (h.nLength > avail) return size;
            s = AlignUp(data + h.nLength, kStreamAlign);
            if (h.nId == kStreamSpad) return s;
        }
        // A stream header that is not one: the next block is looked for from here; in a data
        // block, the pages after it are taken by their own headers.
        if (blockType == kMsda && m_bOpen && s + kStreamHeaderSize <= size) return DamagedDataStream(s);
        return std::min(s, size);
    }

    // The next descriptor block at a block boundary from pos on; the stream's size when none.
    uint64_t NextBlock(uint64_t pos) const {
        const uint64_t size = m_m.GetStreamSize();
        uint8_t b[kBlockHeaderSize];
        for (pos = AlignUp(pos, kResyncStep); pos + kBlockHeaderSize <= size; pos += kResyncStep) {
            // A compressed chunk that does not decode: the next block may lie past it.
            if (m_m.ReadAt(pos, b, sizeof b) != sizeof b) continue;
            const uint32_t type = LoadU32(b + kBlockType);
            if (IsBlockType(type) && type != kTape && LoadU16(b + kBlockFirstStream) >= kBlockHeaderSize) return pos;
        }
        return size;
    }

    bool StartsPage(uint64_t pos) const {
        uint8_t h[page::kHeaderSize];
        return m_m.ReadAt(pos, h, sizeof h) == sizeof h && page::IsKnownPageKind(LoadU16(h + page::kHeaderWord)) &&
               LoadU16(h + page::kThisFile) != 0;
    }

    // Pages met at a block boundary: the data block and stream headers before them are lost.
    uint64_t PagesWithoutBlock(uint64_t from) {
        if (!m_bOpen) OpenWithoutStart(from);
        m_nDamagedFrom = UINT64_MAX;
        const uint64_t end = NextBlock(from + 1);
        TakePages(from, end, "a data block before byte " + std::to_string(from) + " is damaged (its stream's length is lost)");
        return end;
    }

    // The pages of [from, end) into the set, what they are named after what.
    void TakePages(uint64_t from, uint64_t end, const std::string& what) {
        uint8_t h[page::kHeaderSize];
        // What follows the last page up to the next block (the stream's padding) is no page.
        uint64_t length = (end - from) / page::kPageSize * page::kPageSize;
        if (length == 0) {
            Note(what + "; no whole page follows it");
            return;
        }
        while (length > page::kPageSize && !(m_m.ReadAt(from + length - page::kPageSize, h, sizeof h) == sizeof h &&
                                             page::IsKnownPageKind(LoadU16(h + page::kHeaderWord))))
            length -= page::kPageSize;
        m_cur.data.push_back({m_nMedium, from, length, length});
        m_cur.nDataBytes += length;
        Note(what + "; the pages from byte " + std::to_string(from) + " to " + std::to_string(from + length - 1) +
             " were taken by their own headers");
    }

    // A data block whose stream header at s is damaged: its pages lie from the first place
    // after s whose bytes begin a page (streams start on 4 bytes: past the data stream's header
    // and lead bytes, or past a pad stream before it), up to the next descriptor block.
    uint64_t DamagedDataStream(uint64_t s) {
        const uint64_t end = NextBlock(s + 1);
        uint64_t from = s + kStreamHeaderSize + kMqdaLeadBytes;
        const uint64_t last = std::min(end, from + kMaxDataLead);
        while (from + page::kPageSize <= last && !StartsPage(from)) from += kStreamAlign;
        if (from + page::kPageSize > last) {
            Note("the data stream header at byte " + std::to_string(s) + " is damaged and no page follows it");
            return end;
        }
        TakePages(from, end, "the data stream header at byte " + std::to_string(s) +
                                 " is damaged (the stream's length is lost)");
        return end;
    }

    void Stream(uint32_t blockType, const STStreamHeader& h, uint64_t data, uint64_t len) {
        if (h.nId == kStreamMqda && h.nLength > kMqdaLeadBytes) {
            if (h.nEncryption != 0) m_cur.bEncrypted = true;
            STDataRange r{m_nMedium, data + kMqdaLeadBytes, len > kMqdaLeadBytes ? len - kMqdaLeadBytes : 0,
                          h.nLength - kMqdaLeadBytes};
            m_cur.nDataBytes += r.nStatedLength;
            m_cur.data.push_back(r);
        } else if (h.nId == kStreamMqci && len > 0) {
            std::vector<uint8_t> cfg(static_cast<size_t>(std::min<uint64_t>(len, kMaxConfigurationBytes)));
            const size_t got = m_m.ReadAt(data, cfg.data(), cfg.size());
            // The copy after the data repeats the first, with the finish time filled in.
            const std::string start = m_cur.strStart;
            CBackupCatalog::ParseConfiguration(cfg.data(), got, &m_cur);
            if (blockType == kMsls && m_cur.strStart.empty()) m_cur.strStart = start;
        }
    }

    const CBackupMedium& m_m;
    size_t m_nMedium;
    std::vector<std::string>* m_pDamage;
    std::string m_strName;
    std::vector<STBackupSet> m_sets;
    STBackupSet m_cur;
    bool m_bOpen = false;
    bool m_bLogSeen = false;   // the open set's log blocks began: no data page follows
    uint64_t m_nDamagedFrom = UINT64_MAX;
};

void ReadScin(const uint8_t* r, size_t n, STBackupSet* set) {
    if (n < kScinMinSize) return;
    switch (LoadU32(r + kScinBackupType)) {
    case kScinTypeDatabase: set->kind = EBackupKind::Full; break;
    case kScinTypeLog: set->kind = EBackupKind::Log; break;
    case kScinTypeDifferential: set->kind = EBackupKind::Differential; break;
    default: break;
    }
    const std::string start = CBackupCatalog::PackedDate(r + kScinStartDate);
    const std::string finish = CBackupCatalog::PackedDate(r + kScinFinishDate);
    if (!start.empty()) set->strStart = start;
    if (!finish.empty()) set->strFinish = finish;
    const std::u16string db = TextAt(r, n, kScinDatabaseName);
    const std::u16string server = TextAt(r, n, kScinServerName);
    if (!db.empty()) set->strDatabase = db;
    if (!server.empty()) set->strServer = server;
}

void ReadSfin(const uint8_t* r, size_t n, std::vector<STBackupFileEntry>* files) {
    if (n < kSfinMinSize) return;
    STBackupFileEntry f;
    f.nFileId = LoadU32(r + kSfinFileId);
    f.bLog = LoadU32(r + kSfinFileKind) == kSfinKindLog;
    f.strLogicalName = TextAt(r, n, kSfinLogicalName);
    f.strPhysicalName = TextAt(r, n, kSfinPhysicalName);
    files->push_back(std::move(f));
}

}  // namespace

std::string CBackupCatalog::PackedDate(const uint8_t* p) {
    uint64_t v = 0;
    for (uint32_t i = 0; i < kPackedDateSize; ++i) v = (v << 8) | p[i];
    if (v == 0) return {};
    const unsigned year = unsigned(v >> 26), month = unsigned(v >> 22) & 15, day = unsigned(v >> 17) & 31;
    const unsigned hour = unsigned(v >> 12) & 31, minute = unsigned(v >> 6) & 63, second = unsigned(v) & 63;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", year, month, day, hour, minute, second);
    return buf;
}

void CBackupCatalog::ParseConfiguration(const uint8_t* data, size_t n, STBackupSet* set) {
    std::vector<STBackupFileEntry> files;
    size_t p = 0;
    while (p + kRecHeaderSize <= n) {
        const uint32_t tag = LoadU32(data + p);
        const size_t len = LoadU32(data + p + kRecLength);
        if (len < kRecHeaderSize || len > n - p) break;
        if (tag == kRecScin) ReadScin(data + p, len, set);
        else if (tag == kRecSfin) ReadSfin(data + p, len, &files);
        p += len;
    }
    if (!files.empty()) set->files = std::move(files);
}

std::vector<STBackupSet> CBackupCatalog::ReadSets(const CBackupMedium& medium, size_t nMedium,
                                                  std::vector<std::string>* damage, const std::string& name) {
    return CSetWalker(medium, nMedium, damage, name).Walk();
}

}  // namespace ferrox::backup
