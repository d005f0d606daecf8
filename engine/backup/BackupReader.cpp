#include "backup/BackupReader.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "backup/BackupCatalog.h"
#include "pages/ByteOrder.h"
#include "pages/GamMap.h"
#include "pages/PageFormat.h"
#include "records/HeaderFoundPages.h"

namespace ferrox::backup {

namespace pg = ferrox::page;


namespace {

constexpr uint64_t MakeKey(uint16_t file, uint32_t page) { return uint64_t(file) << 32 | page; }
constexpr uint16_t FileOfKey(uint64_t key) { return static_cast<uint16_t>(key >> 32); }
constexpr uint32_t PageOfKey(uint64_t key) { return static_cast<uint32_t>(key); }
// The data pages read to tell pages under transparent data encryption.
constexpr size_t kEncryptionSample = 64;
constexpr size_t kEncryptionMinimum = 4;

bool IsZero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

std::string PageName(uint16_t file, uint32_t page) { return std::to_string(file) + ":" + std::to_string(page); }

}  // namespace

// One scan of a set's data ranges: every page slot in stream order, placed or not.
struct CBackupReader::STScan {
    struct STEntry {
        STSlot slot;
        bool bPlaced = false;   // its header named it
    };
    std::vector<STEntry> entries;
    std::vector<size_t> rangeStarts;   // first entry of each data range
    std::set<uint16_t> allowedFiles;   // data files the set lists; empty: any
    size_t nDataPagesSampled = 0;
    size_t nDataPagesSane = 0;
};

CBackupReader::CBackupReader() = default;
CBackupReader::~CBackupReader() = default;

bool CBackupReader::OpenPaths(const std::vector<std::string>& paths, std::string* why) {
    std::vector<std::unique_ptr<CRandomAccessFile>> files;
    for (const std::string& p : paths) {
        std::string err;
        auto f = CFileSystem::Get().OpenReadOnly(p, &err);
        if (!f) {
            if (why) *why = err;
            return false;
        }
        files.push_back(std::move(f));
    }
    return Open(std::move(files), paths, why);
}

bool CBackupReader::Open(std::vector<std::unique_ptr<CRandomAccessFile>> files, const std::vector<std::string>& names,
                         std::string* why) {
    m_media.clear();
    m_sets.clear();
    m_damage.clear();
    m_names = names;
    std::vector<STBackupSet> all;
    for (size_t i = 0; i < files.size(); ++i) {
        std::string err;
        bool encrypted = false;
        auto m = CBackupMedium::Open(std::move(files[i]), &err, &encrypted);
        const std::string name = i < names.size() ? names[i] : "backup " + std::to_string(i + 1);
        if (!m) {
            if (encrypted) m_refusal = EBackupRefusal::Encrypted;
            if (why) *why = name + ": " + err;
            return false;
        }
        if (m->IsHeadDamaged())
            m_damage.push_back(name + ": its first block (" +
                               (m->GetKind() == EMediumKind::Tape ? "the tape header, with the media family and the media and software names"
                                                                  : "the compressed file's header") +
                               ") is damaged and what it held is lost; the backup was read from the blocks after it");
        std::vector<STBackupSet> sets = CBackupCatalog::ReadSets(*m, i, &m_damage, name);
        all.insert(all.end(), std::make_move_iterator(sets.begin()), std::make_move_iterator(sets.end()));
        m_media.push_back(std::move(m));
    }
    MergeSets(std::move(all));
    if (m_sets.empty()) {
        m_refusal = EBackupRefusal::NoSet;
        if (why) *why = "the backup holds no backup set";
        return false;
    }
    return true;
}

// The stripes of a striped backup each hold the same set (same database, kind, position and
// start): one set, read from all of them.
void CBackupReader::MergeSets(std::vector<STBackupSet> sets) {
    for (STBackupSet& s : sets) {
        auto same = std::find_if(m_sets.begin(), m_sets.end(), [&](const STBackupSet& o) {
            return o.nPosition == s.nPosition && o.kind == s.kind && o.strDatabase == s.strDatabase &&
                   o.strStart == s.strStart && o.media.back() != s.media.front();
        });
        if (same == m_sets.end()) {
            m_sets.push_back(std::move(s));
            continue;
        }
        same->media.push_back(s.media.front());
        same->data.insert(same->data.end(), s.data.begin(), s.data.end());
        same->nDataBytes += s.nDataBytes;
        same->bEncrypted = same->bEncrypted || s.bEncrypted;
        same->bEnded = same->bEnded && s.bEnded;
        if (same->strFinish < s.strFinish) same->strFinish = s.strFinish;
    }
}

EMediumKind CBackupReader::GetMediumKind() const {
    return m_media.empty() ? EMediumKind::Tape : m_media.front()->GetKind();
}

int CBackupReader::GetDefaultSet() const {
    for (EBackupKind kind : {EBackupKind::Full, EBackupKind::Differential})
        for (size_t i = m_sets.size(); i-- > 0;)
            if (m_sets[i].kind == kind) return static_cast<int>(i);
    return -1;
}

int CBackupReader::GetBaseOf(size_t set) const {
    if (set >= m_sets.size() || m_sets[set].kind != EBackupKind::Differential) return -1;
    for (size_t i = set; i-- > 0;)
        if (m_sets[i].kind == EBackupKind::Full && m_sets[i].strDatabase == m_sets[set].strDatabase)
            return static_cast<int>(i);
    return -1;
}

bool CBackupReader::Select(size_t set, unsigned nThreads, std::string* why) {
    m_slots.clear();
    m_lacks.clear();
    m_nRepeated = m_nGuessed = 0;
    m_nSelected = m_nBase = -1;
    m_refusal = EBackupRefusal::None;
    m_stripeDamage.clear();
    m_damagedBytes.clear();
    m_stripes.assign(m_media.size(), CBackupStripes());
    auto refuse = [&](EBackupRefusal r, const std::string& text) {
        m_refusal = r;
        m_slots.clear();
        if (why) *why = text;
        return false;
    };
    if (set >= m_sets.size())
        return refuse(EBackupRefusal::NoSet, "the backup holds " + std::to_string(m_sets.size()) + " backup set(s); set " +
                                                 std::to_string(set + 1) + " does not exist");
    const STBackupSet& s = m_sets[set];
    if (s.kind == EBackupKind::Log)
        return refuse(EBackupRefusal::LogBackup, "backup set " + std::to_string(set + 1) +
                                                     " is a log backup: it holds log records, not the database's pages");
    // A set of no other kind without a data stream is no full backup to recover either: a log
    // backup whose kind was not told, or a backup cut before its data.
    if (s.data.empty() && s.kind != EBackupKind::Differential)
        return refuse(EBackupRefusal::NoPages, "backup set " + std::to_string(set + 1) +
                                                   " holds no data stream: no database page (a log backup, or a "
                                                   "backup cut before its data)");
    if (s.bEncrypted) return refuse(EBackupRefusal::Encrypted, "the backup is encrypted: its pages cannot be read without the key");
    m_nSelected = static_cast<int>(set);
    std::vector<const STBackupSet*> used;
    m_nBase = GetBaseOf(set);
    if (m_nBase >= 0) {
        if (m_sets[m_nBase].bEncrypted) return refuse(EBackupRefusal::Encrypted, "the backup is encrypted: its pages cannot be read without the key");
        IndexSet(m_sets[m_nBase], false, nThreads);
        used.push_back(&m_sets[m_nBase]);
    }
    const bool encryptedPages = !IndexSet(s, m_nBase >= 0, nThreads);
    used.push_back(&s);
    if (encryptedPages)
        return refuse(EBackupRefusal::TransparentEncryption,
                      "the database is under transparent data encryption: its pages cannot be read without the "
                      "database encryption key");
    if (m_slots.empty()) return refuse(EBackupRefusal::NoPages, "the backup set holds no readable database page");
    DescribeLacks(used);
    PlaceStripes();
    return true;
}

void CBackupReader::PlaceStripes() {
    std::vector<size_t> hit(m_media.size(), 0);
    for (size_t m = 0; m < m_media.size(); ++m)
        if (m_media[m]->GetKind() == EMediumKind::Tape) m_stripes[m].Finish(*m_media[m]);
    for (const STSlot& s : m_slots) {
        if (s.nMedium >= m_stripes.size() || m_stripes[s.nMedium].IsEmpty()) continue;
        auto ranges = m_stripes[s.nMedium].RangesAt(*m_media[s.nMedium], s.nOffset);
        if (ranges.empty()) continue;
        ++hit[s.nMedium];
        m_damagedBytes[s.nKey] = std::move(ranges);
    }
    for (size_t m = 0; m < m_media.size(); ++m)
        for (const std::string& where : m_stripes[m].Describe())
            m_stripeDamage.push_back((m < m_names.size() ? m_names[m] : "backup " + std::to_string(m + 1)) +
                                     " holds a stripe of damaged bytes: " + where + " (" + std::to_string(hit[m]) +
                                     " pages of the database hit), as ransomware that encrypts part of a file leaves "
                                     "it; those pages were read around it, and what it took is named at the tables "
                                     "that lost it");
}

std::vector<std::string> CBackupReader::GetStructureDamage() const {
    std::vector<std::string> all = m_damage;
    all.insert(all.end(), m_stripeDamage.begin(), m_stripeDamage.end());
    return all;
}

std::vector<STStripe> CBackupReader::GetDamagedBytes(uint16_t file) const {
    std::vector<STStripe> told;
    for (auto it = m_damagedBytes.lower_bound(MakeKey(file, 0)); it != m_damagedBytes.end() && FileOfKey(it->first) == file;
         ++it)
        for (const auto& [from, to] : it->second) told.push_back(STStripe::Told(PageOfKey(it->first), from, to));
    return told;
}

// Scans the set's data ranges page by page; false when the pages' bodies look encrypted.
bool CBackupReader::IndexSet(const STBackupSet& set, bool overlay, unsigned nThreads) {
    STScan scan;
    for (const STBackupFileEntry& f : set.files)
        if (!f.bLog && f.nFileId > 0 && f.nFileId <= UINT16_MAX) scan.allowedFiles.insert(static_cast<uint16_t>(f.nFileId));
    std::vector<uint8_t> carry(pg::kPageSize);
    for (const STDataRange& r : set.data) {
        if (r.nMedium >= m_media.size()) continue;
        scan.rangeStarts.push_back(scan.entries.size());
        const uint64_t pages = r.nLength / pg::kPageSize;
        uint64_t expect = r.nOffset;   // where the next page starts
        size_t carried = 0;
        auto onPage = [&](uint64_t at, const uint8_t* p) {
            STScan::STEntry e;
            e.slot.nOffset = at;
            e.slot.nMedium = static_cast<uint32_t>(r.nMedium);
            e.slot.fields = PageHeaderFieldsOf(p, pg::kPageSize);
            const uint16_t word = LoadU16(p + pg::kHeaderWord);
            const uint16_t file = LoadU16(p + pg::kThisFile);
            const bool allowed = scan.allowedFiles.empty() ? file != 0 : scan.allowedFiles.count(file) > 0;
            if (pg::IsKnownPageKind(word) && allowed) {
                e.bPlaced = true;
                e.slot.nKey = MakeKey(file, LoadU32(p + pg::kThisPage));
                e.slot.lsn = STPageLsn::Of(p);
                if (word == pg::kDataPage && scan.nDataPagesSampled < kEncryptionSample) {
                    ++scan.nDataPagesSampled;
                    if (HasSaneSlots(p)) ++scan.nDataPagesSane;
                }
            } else if (IsZero(p, pg::kPageSize)) {
                e.slot.nKey = UINT64_MAX;   // an unused page of an allocated extent
            }
            scan.entries.push_back(e);
        };
        CBackupStripes* stripes = m_media[r.nMedium]->GetKind() == EMediumKind::Tape && r.nMedium < m_stripes.size()
                                      ? &m_stripes[r.nMedium]
                                      : nullptr;
        m_media[r.nMedium]->ReadRange(r.nOffset, pages * pg::kPageSize, nThreads,
                                      [&](uint64_t at, const uint8_t* data, size_t n) {
            if (stripes) stripes->Add(at, data, n);
            if (at != expect + carried) {
                // A piece did not follow the previous one: the page across the gap is lost.
                const uint64_t rel = at - r.nOffset;
                expect = r.nOffset + (rel + pg::kPageSize - 1) / pg::kPageSize * pg::kPageSize;
                carried = 0;
                if (expect > at + n) return true;
                data += expect - at;
                n -= static_cast<size_t>(expect - at);
                at = expect;
            }
            if (carried) {
                const size_t take = std::min(n, pg::kPageSize - carried);
                std::memcpy(carry.data() + carried, data, take);
                carried += take;
                data += take;
                n -= take;
                at += take;
                if (carried < pg::kPageSize) return true;
                onPage(expect, carry.data());
                expect += pg::kPageSize;
                carried = 0;
            }
            while (n >= pg::kPageSize) {
                onPage(at, data);
                at += pg::kPageSize;
                expect = at;
                data += pg::kPageSize;
                n -= pg::kPageSize;
            }
            if (n) {
                std::memcpy(carry.data(), data, n);
                carried = n;
            }
            return true;
        });
    }
    PlaceScanned(scan, overlay);
    return !(scan.nDataPagesSampled >= kEncryptionMinimum && scan.nDataPagesSane == 0);
}

// Pages that name themselves go where they say; a page whose header is no page header takes
// the place its neighbours in the same extent leave for it (a restore writes it there too);
// a page met twice keeps its copy of the higher log sequence number, and a differential's
// pages replace the full backup's.
void CBackupReader::PlaceScanned(STScan& scan, bool overlay) {
    auto& en = scan.entries;
    std::set<uint64_t> named;
    for (const auto& e : en)
        if (e.bPlaced) named.insert(e.slot.nKey);
    std::vector<size_t> bounds = scan.rangeStarts;
    bounds.push_back(en.size());
    // Unused pages of an allocated extent (zeros, or old disk bytes) are the extent's too: a
    // restore writes them, so they read as the empty or stale pages they are, not as missing.
    // Each takes the place after its predecessor in the extent, or before its successor.
    auto place = [&](size_t i, uint64_t key) {
        if (key == UINT64_MAX || named.count(key)) return;
        if (en[i].slot.nKey != UINT64_MAX) ++m_nGuessed;   // bytes that are no page header
        en[i].slot.nKey = key;
        en[i].slot.bGuessed = true;
        en[i].bPlaced = true;
        named.insert(key);
    };
    for (size_t r = 0; r + 1 < bounds.size(); ++r) {
        if (bounds[r + 1] == bounds[r]) continue;  // a range without a whole page
        for (size_t i = bounds[r] + 1; i < bounds[r + 1]; ++i)
            if (!en[i].bPlaced && en[i - 1].bPlaced && PageOfKey(en[i - 1].slot.nKey) % gam::kPagesPerExtent != 7)
                place(i, en[i - 1].slot.nKey + 1);
        for (size_t i = bounds[r + 1] - 1; i > bounds[r]; --i)
            if (!en[i - 1].bPlaced && en[i].bPlaced && PageOfKey(en[i].slot.nKey) % gam::kPagesPerExtent != 0)
                place(i - 1, en[i].slot.nKey - 1);
    }
    std::vector<STSlot> fresh;
    for (const auto& e : en)
        if (e.bPlaced) fresh.push_back(e.slot);
    std::stable_sort(fresh.begin(), fresh.end(), [](const STSlot& a, const STSlot& b) { return a.nKey < b.nKey; });
    std::vector<STSlot> merged;
    merged.reserve(m_slots.size() + fresh.size());
    size_t a = 0, b = 0;
    while (a < m_slots.size() || b < fresh.size()) {
        if (b == fresh.size() || (a < m_slots.size() && m_slots[a].nKey < fresh[b].nKey)) {
            merged.push_back(m_slots[a++]);
            continue;
        }
        const STSlot* best = &fresh[b];
        const uint64_t key = fresh[b].nKey;
        for (++b; b < fresh.size() && fresh[b].nKey == key; ++b) {
            ++m_nRepeated;
            if (fresh[b].NewerThan(*best) || best->bGuessed) best = &fresh[b];
        }
        if (a < m_slots.size() && m_slots[a].nKey == key) {
            if (!overlay && !best->NewerThan(m_slots[a])) best = &m_slots[a];
            ++a;
        }
        merged.push_back(*best);
    }
    m_slots = std::move(merged);
}

const CBackupReader::STSlot* CBackupReader::Find(uint16_t file, uint32_t page) const {
    const uint64_t key = MakeKey(file, page);
    auto it = std::lower_bound(m_slots.begin(), m_slots.end(), key,
                               [](const STSlot& s, uint64_t k) { return s.nKey < k; });
    return it != m_slots.end() && it->nKey == key ? &*it : nullptr;
}

bool CBackupReader::HasPage(uint16_t file, uint32_t page) const { return Find(file, page) != nullptr; }

bool CBackupReader::ReadPage(uint16_t file, uint32_t page, uint8_t* out) const {
    return ReadPagePart(file, page, 0, out, pg::kPageSize) == pg::kPageSize;
}

size_t CBackupReader::ReadPagePart(uint16_t file, uint32_t page, uint32_t within, uint8_t* out, size_t n) const {
    const STSlot* s = Find(file, page);
    if (!s || within >= pg::kPageSize) return 0;
    size_t span = std::min<size_t>(n, pg::kPageSize - within);
    for (const STSlot* next = s + 1; span < n && next != m_slots.data() + m_slots.size(); ++next) {
        const STSlot& before = next[-1];
        if (next->nKey != before.nKey + 1 || next->nMedium != before.nMedium ||
            next->nOffset != before.nOffset + pg::kPageSize)
            break;
        span += std::min<size_t>(n - span, pg::kPageSize);
    }
    return m_media[s->nMedium]->ReadAt(s->nOffset + within, out, span);
}

std::vector<STPageHeaderFields> CBackupReader::GetHeaderFields(uint16_t file) const {
    std::vector<STPageHeaderFields> fields(GetPageCount(file));
    auto it = std::lower_bound(m_slots.begin(), m_slots.end(), MakeKey(file, 0),
                               [](const STSlot& s, uint64_t k) { return s.nKey < k; });
    for (; it != m_slots.end() && FileOfKey(it->nKey) == file; ++it) fields[PageOfKey(it->nKey)] = it->fields;
    return fields;
}

std::vector<uint16_t> CBackupReader::GetFileIds() const {
    std::vector<uint16_t> ids;
    for (const STSlot& s : m_slots)
        if (ids.empty() || ids.back() != FileOfKey(s.nKey)) ids.push_back(FileOfKey(s.nKey));
    return ids;
}

uint32_t CBackupReader::GetPageCount(uint16_t file) const {
    auto it = std::lower_bound(m_slots.begin(), m_slots.end(), MakeKey(file + 1, 0),
                               [](const STSlot& s, uint64_t k) { return s.nKey < k; });
    if (it == m_slots.begin() || FileOfKey((it - 1)->nKey) != file) return 0;
    return PageOfKey((it - 1)->nKey) + 1;
}

// Names the pages a restore needs that the backup does not hold: the fixed pages of each file
// (file header, allocation pages, the primary file's boot page) and the extents its GAM pages
// mark allocated below the last page it holds, and where a data stream was cut short.
void CBackupReader::DescribeLacks(const std::vector<const STBackupSet*>& sets) {
    for (const STBackupSet* s : sets)
        for (const STDataRange& r : s->data)
            if (r.nLength < r.nStatedLength)
                m_lacks.push_back({0, 0, static_cast<uint32_t>((r.nStatedLength - r.nLength) / pg::kPageSize),
                                   "the data stream is cut short: " + std::to_string(r.nStatedLength - r.nLength) +
                                       " of its " + std::to_string(r.nStatedLength) + " bytes are missing"});
    for (uint16_t file : GetFileIds()) {
        const uint32_t count = GetPageCount(file);
        bool firstExtent = false;
        for (uint32_t p = 0; p < 4; ++p) firstExtent = firstExtent || HasPage(file, p);
        if (!firstExtent)
            m_lacks.push_back({file, 0, gam::kPagesPerExtent, "the first extent (file header, PFS, GAM and SGAM pages) " +
                                                                 PageName(file, 0) + "-" + PageName(file, 7)});
        auto lackPage = [&](uint32_t p, const char* what) {
            if (p < count && !HasPage(file, p) && (firstExtent || p >= gam::kPagesPerExtent))
                m_lacks.push_back({file, p, 1, std::string(what) + " " + PageName(file, p)});
        };
        lackPage(0, "the file header page");
        if (file == 1) lackPage(pg::kBootPageNumber, "the boot page");
        for (uint64_t p = pfs::kFirstPage; p < count; p = p == pfs::kFirstPage ? pfs::kInterval : p + pfs::kInterval)
            lackPage(static_cast<uint32_t>(p), "the PFS page");
        std::vector<uint8_t> page(pg::kPageSize), bitmap;
        for (uint64_t g = gam::kFirstPage; g < count; g = g == gam::kFirstPage ? gam::kInterval : g + gam::kInterval) {
            lackPage(static_cast<uint32_t>(g), "the GAM page");
            lackPage(static_cast<uint32_t>(g + 1), "the SGAM page");
            if (!ReadPage(file, static_cast<uint32_t>(g), page.data()) || !GamBitmapOfPage(page.data(), &bitmap)) continue;
            const uint64_t base = g == gam::kFirstPage ? 0 : g;
            for (uint64_t e = 0; e < uint64_t(bitmap.size()) * 8; ++e) {
                const uint64_t first = base + e * gam::kPagesPerExtent;
                if (first >= count) break;
                if (bitmap[e / 8] & (1u << (e % 8))) continue;
                bool held = false;
                for (uint32_t k = 0; k < gam::kPagesPerExtent && !held; ++k) held = HasPage(file, uint32_t(first + k));
                if (held) continue;
                STBackupLack* last = m_lacks.empty() ? nullptr : &m_lacks.back();
                if (last && last->nFile == file && last->strWhat.rfind("extents", 0) == 0 &&
                    last->nFirstPage + last->nPageCount == first) {
                    last->nPageCount += gam::kPagesPerExtent;
                } else {
                    m_lacks.push_back({file, uint32_t(first), gam::kPagesPerExtent, "extents"});
                }
            }
        }
    }
    for (STBackupLack& l : m_lacks)
        if (l.strWhat == "extents")
            l.strWhat = "extents the GAM page marks allocated, pages " + PageName(l.nFile, l.nFirstPage) + "-" +
                        PageName(l.nFile, l.nFirstPage + l.nPageCount - 1);
    if (m_nBase < 0 && m_nSelected >= 0 && m_sets[m_nSelected].kind == EBackupKind::Differential)
        m_lacks.push_back({0, 0, 0, "the full backup this differential backup is based on (not among the files given)"});
}

}  // namespace ferrox::backup
