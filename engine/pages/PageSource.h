#pragma once
// Where a recovery's pages come from. Every reader of the engine asks for "page P of file F"
// through this one interface and never learns whether the pages lie in a lone data file, in a
// primary file with its secondary files, or inside a backup. A source serves the image of each
// database file (page p of a file at p × 8192 of its image) by positioned reads; what it cannot
// deliver (a file it lacks, an extent a backup did not hold, the bytes past a file's end) reads
// short, as a damaged page does, so the damage report needs no case of its own.
//
// Sources are opened by the name the user opened the database by (the primary file's path, or
// a backup's). A recovery that reads more than a lone data file binds its source to that name
// for as long as it needs it; every reader that opens the name meanwhile reads that source.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pages/PageHeaderFields.h"
#include "pages/StripeFinder.h"
#include "platform/FerroxExport.h"

namespace ferrox {

// One file of the database as a source knows it.
struct STSourceFile {
    uint16_t nFileId = 0;
    // The logical and physical name the database's file catalog gives it; empty when not known.
    std::u16string strLogicalName;
    std::u16string strListedPath;
    uint16_t nFileGroupId = 0;  // as the file catalog gives it; 0 when not known
    // Where its pages are read from (a data file, or the backup holding them); empty when the
    // source has none of its pages: the file is missing, and strProblem says why.
    std::u16string strPath;
    // Bytes of the file's image the source can serve; 0 for a missing file.
    uint64_t nSize = 0;
    std::string strProblem;
    bool IsMissing() const { return strPath.empty(); }
};

class FERROXU_API CPageSource {
public:
    CPageSource() = default;
    virtual ~CPageSource() = default;
    CPageSource(const CPageSource&) = delete;
    CPageSource& operator=(const CPageSource&) = delete;

    // What the report calls the source: "data files", or "backup".
    virtual std::string GetKind() const = 0;
    // Every data file of the database the source knows of, by ascending file id, those it
    // lacks included. Log files are never among them: they hold no pages.
    virtual std::vector<STSourceFile> GetFiles() const = 0;
    // The size of the file's image: a page that begins below it lies inside the file (the
    // last one possibly cut short). 0 for a file the source lacks or does not know.
    virtual uint64_t GetSize(uint16_t fileId) const = 0;
    // Copies up to n bytes of the file's image from offset on; returns the bytes delivered,
    // which stop at the first byte the source cannot give (the image's end, a part it lacks,
    // a failed read). Positioned reads only: several threads may read one source at once.
    virtual size_t ReadAt(uint16_t fileId, uint64_t offset, void* buffer, size_t n) const = 0;
    // The header fields of every page that begins in the file's image (page p at index p), when
    // the source has them without reading its pages again (a backup saw every page as it placed
    // them): a census of the pages then costs no pass over them. False when it has not.
    virtual bool GetHeaderFields(uint16_t fileId, std::vector<STPageHeaderFields>* fields) const {
        (void)fileId;
        (void)fields;
        return false;
    }
    // The bytes of the file's pages that the source itself knows are damaged (told stripes, one
    // per page and range), where its pages' places in the image do not follow the places of
    // the damage in the files it reads (a backup's stripes lie at the backup's offsets).
    virtual std::vector<STStripe> GetDamagedBytes(uint16_t fileId) const {
        (void)fileId;
        return {};
    }
};

// The source of the named database: the one bound to the name while a binding lives, else the
// data file of that name on its own (file id 1). nullptr when that file cannot be opened;
// *why (when given) then says why. Each call on an unbound name opens the file anew, as a
// reader opening the file itself would.
FERROXU_API std::shared_ptr<const CPageSource> OpenPageSource(const std::u16string& name, std::string* why = nullptr);

// Whether a binding of the name lives: its source then says which files the database has (a
// backup's, say), and none are to be looked for beside the name.
FERROXU_API bool IsPageSourceBound(const std::u16string& name);

// While it lives, OpenPageSource(name) gives its source. Bindings of one name nest: the
// latest one still alive wins.
class FERROXU_API CPageSourceBinding {
public:
    CPageSourceBinding(std::u16string name, std::shared_ptr<const CPageSource> source);
    ~CPageSourceBinding();
    CPageSourceBinding(const CPageSourceBinding&) = delete;
    CPageSourceBinding& operator=(const CPageSourceBinding&) = delete;

    const std::u16string& GetName() const { return m_strName; }
    const std::shared_ptr<const CPageSource>& GetSource() const { return m_pSource; }

private:
    std::u16string m_strName;
    std::shared_ptr<const CPageSource> m_pSource;
};

}  // namespace ferrox
