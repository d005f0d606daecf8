#pragma once
// The header fields the catalog readers find pages by (the header word, the slot count, the
// object id and the high word of a 2005 allocation-unit id), for every page of a database file,
// taken in one sequential pass. A recovery holds a scope for its file, so that a catalog of a
// few hundred pages does not read the whole file once more for every system table; outside a
// scope the readers scan the file as before. A field that the file cannot give (past its end,
// or a read that fails) is 0, as a scan reading it on its own finds it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/FerroxExport.h"

class CFile64;

namespace ferrox {

struct STPageHeaderFields {
    uint16_t nHeaderWord = 0;
    uint16_t nSlotCount = 0;
    uint32_t nObjectId = 0;
    uint16_t nIndexId2005Hi = 0;
};

class FERROXU_API CHeaderCensus {
public:
    // While a scope lives, the census of its file is taken on first use and kept.
    class FERROXU_API CScope {
    public:
        explicit CScope(const std::u16string& path);
        ~CScope();
        CScope(const CScope&) = delete;
        CScope& operator=(const CScope&) = delete;
    };

    // The census of the file, when a scope is open for it; nullptr without one, when the file
    // cannot be opened, or after a stop cut the pass short (the caller then scans as before).
    static std::shared_ptr<const CHeaderCensus> Find(const std::u16string& path);

    // The header fields of a page: the census's when one is held, else read from the file as a
    // scan would, so that a reader scanning every page need not know whether a scope is open.
    static STPageHeaderFields ReadFields(const CHeaderCensus* census, const CFile64& file, uint64_t page);

    // Every page that begins inside the file, the last one possibly cut short.
    uint64_t GetPageCount() const { return m_pages.size(); }
    const STPageHeaderFields& At(uint64_t page) const { return m_pages[page]; }

private:
    bool Take(const std::u16string& path);
    std::vector<STPageHeaderFields> m_pages;
};

}  // namespace ferrox
