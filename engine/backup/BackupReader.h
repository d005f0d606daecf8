#pragma once
// The database inside a backup: the files of one backup read together (the stripes of a
// striped backup, or a full backup and a differential taken after it), their sets, and for the
// chosen set the data pages placed by their own (file id, page id), as a restore would place
// them. Only an index of where each page lies is kept; pages are read from the files on demand.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backup/BackupMedium.h"
#include "backup/BackupStripes.h"
#include "backup/BackupSet.h"
#include "pages/PageHeaderFields.h"
#include "pages/PageLsn.h"

namespace ferrox::backup {

// What a backup lacked for the files it restores, named as a damaged page is.
struct STBackupLack {
    uint16_t nFile = 0;
    uint32_t nFirstPage = 0;
    uint32_t nPageCount = 0;
    std::string strWhat;   // "the first extent (file header, PFS, GAM and SGAM pages)", ...
};

enum class EBackupRefusal { None, NoSet, LogBackup, Encrypted, TransparentEncryption, NoPages };

// Exported: the desktop program opens backups as the command line does.
class FERROXU_API CBackupReader {
public:
    CBackupReader();
    ~CBackupReader();
    CBackupReader(const CBackupReader&) = delete;
    CBackupReader& operator=(const CBackupReader&) = delete;

    // Opens the backup files (each named for messages); false with *why when one is no backup
    // file or cannot be read (GetRefusal() then says Encrypted for an encrypted one).
    bool Open(std::vector<std::unique_ptr<CRandomAccessFile>> files, const std::vector<std::string>& names,
              std::string* why);
    bool OpenPaths(const std::vector<std::string>& paths, std::string* why);

    // The sets of all files, those of a striped backup once.
    const std::vector<STBackupSet>& GetSets() const { return m_sets; }
    // The set a recovery takes when none is asked for: the last full backup, or failing that
    // the last differential; -1 when there is neither.
    int GetDefaultSet() const;
    // The full backup a differential set is laid over: the last full set of the same database
    // before it; -1 when there is none.
    int GetBaseOf(size_t set) const;

    // Places the pages of the set (and, for a differential, of its full backup under them).
    // False with *why when the set cannot give data pages (GetRefusal() says why).
    bool Select(size_t set, unsigned nThreads, std::string* why);
    int GetSelected() const { return m_nSelected; }
    int GetSelectedBase() const { return m_nBase; }
    EBackupRefusal GetRefusal() const { return m_refusal; }

    // Reads page p of file f of the selected set; false when the backup does not hold it.
    bool ReadPage(uint16_t file, uint32_t page, uint8_t* out) const;
    bool HasPage(uint16_t file, uint32_t page) const;
    // Up to n bytes of the file's image from byte within of a held page on, through the pages
    // after it as long as each is held and follows the one before it in the backup's stream
    // (one read for a run of them); the bytes delivered (0 when the page is not held).
    size_t ReadPagePart(uint16_t file, uint32_t page, uint32_t within, uint8_t* out, size_t n) const;
    // The header fields of every page of the file up to GetPageCount, as its bytes give them (0
    // for a page not held), taken when the pages were placed.
    std::vector<STPageHeaderFields> GetHeaderFields(uint16_t file) const;
    // The data file ids the selected set holds pages of, ascending.
    std::vector<uint16_t> GetFileIds() const;
    // One past the highest page id held of the file.
    uint32_t GetPageCount(uint16_t file) const;
    size_t GetPlacedPages() const { return m_slots.size(); }
    size_t GetRepeatedPages() const { return m_nRepeated; }
    // Pages whose header is no page header, placed by their neighbours.
    size_t GetGuessedPages() const { return m_nGuessed; }
    const std::vector<STBackupLack>& GetLacks() const { return m_lacks; }
    // The damage found in the backup's own structure (its blocks and streams), in words; what
    // it cost is named with it.
    std::vector<std::string> GetStructureDamage() const;
    // The bytes of the file's placed pages that a stripe of damage in the backup file covers
    // (told stripes, one per page and range).
    std::vector<STStripe> GetDamagedBytes(uint16_t file) const;
    const std::vector<std::string>& GetNames() const { return m_names; }
    EMediumKind GetMediumKind() const;

private:
    struct STSlot {
        uint64_t nKey = 0;        // file id << 32 | page id
        uint64_t nOffset = 0;     // in the stream of its medium
        uint32_t nMedium = 0;
        STPageLsn lsn;
        STPageHeaderFields fields;   // as the page's bytes give them, for the census
        bool bGuessed = false;
        bool NewerThan(const STSlot& o) const { return lsn > o.lsn; }
    };
    struct STScan;
    void MergeSets(std::vector<STBackupSet> sets);
    bool IndexSet(const STBackupSet& set, bool overlay, unsigned nThreads);
    void PlaceScanned(STScan& scan, bool overlay);
    const STSlot* Find(uint16_t file, uint32_t page) const;
    void DescribeLacks(const std::vector<const STBackupSet*>& sets);
    // Finds the stripes of damage in the files scanned and tells each placed page its bytes.
    void PlaceStripes();

    std::vector<std::unique_ptr<CBackupMedium>> m_media;
    std::vector<std::string> m_names;
    std::vector<STBackupSet> m_sets;
    std::vector<STSlot> m_slots;   // sorted by (file, page)
    std::vector<STBackupLack> m_lacks;
    std::vector<std::string> m_damage;
    std::vector<std::string> m_stripeDamage;
    std::vector<CBackupStripes> m_stripes;   // per medium, of the set selected
    std::map<uint64_t, std::vector<std::pair<uint32_t, uint32_t>>> m_damagedBytes;   // by page key
    size_t m_nRepeated = 0;
    size_t m_nGuessed = 0;
    int m_nSelected = -1;
    int m_nBase = -1;
    EBackupRefusal m_refusal = EBackupRefusal::None;
};

}  // namespace ferrox::backup
