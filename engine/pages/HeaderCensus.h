#pragma once
// The header fields the catalog readers find pages by (PageHeaderFields.h), for every page of
// every file of a database, taken in one sequential pass over each (or given by a source that
// saw every page already: a backup's, when its pages were placed). A recovery holds a scope for its database,
// so that a catalog of a few hundred pages does not read the whole database once more for
// every system table; outside a scope the readers scan the pages as before. A field that the
// source cannot give (past a file's end, or a read that fails) is 0, as a scan reading it on
// its own finds it.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pages/PageHeaderFields.h"
#include "pages/PageId.h"
#include "pages/StripeFinder.h"
#include "platform/FerroxExport.h"

namespace ferrox {

class CPageReader;

class FERROXU_API CHeaderCensus {
public:
    // While a scope lives, the census of the named database is taken on first use and kept.
    class FERROXU_API CScope {
    public:
        explicit CScope(const std::u16string& path);
        ~CScope();
        CScope(const CScope&) = delete;
        CScope& operator=(const CScope&) = delete;
    };

    // The census of the database, when a scope is open for it; nullptr without one, when its
    // source cannot be opened, or after a stop cut the pass short (the caller then scans as
    // before).
    static std::shared_ptr<const CHeaderCensus> Find(const std::u16string& path);

    // The header fields of a page: the census's when one is held, else read from the source as
    // a scan would, so that a reader scanning every page need not know whether a scope is open.
    static STPageHeaderFields ReadFields(const CHeaderCensus* census, const CPageReader& reader, STPageId page);

    // Every page that begins inside the file, the last one possibly cut short.
    uint64_t GetPageCount(uint16_t file = kPrimaryFile) const;
    // A page of the census: one that begins inside its file.
    const STPageHeaderFields& At(STPageId page) const { return m_files.at(page.nFile)[page.nPage]; }
    bool Holds(STPageId page) const { return page.nPage < GetPageCount(page.nFile); }
    // Stripes of damaged bytes the pass found in the file (see CStripeFinder); none in a file
    // that has none.
    const std::vector<STStripe>& GetStripes(uint16_t file) const;

private:
    bool TakeFile(const CPageReader& reader, uint16_t file);
    std::map<uint16_t, std::vector<STPageHeaderFields>> m_files;
    std::map<uint16_t, std::vector<STStripe>> m_stripes;
};

}  // namespace ferrox
