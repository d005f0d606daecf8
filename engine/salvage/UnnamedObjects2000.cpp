#include "salvage/UnnamedObjects2000.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "api/EngineFlags.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "pages/PageReader.h"
#include "pages/PageFormat.h"
#include "pages/HeaderCensus.h"
#include "pages/PfsMap.h"
#include "platform/TextCodec.h"
#include "records/HeaderFoundPages.h"

namespace ferrox {

namespace {
// Ids below this are the system tables'; their pages are never a user's table.
constexpr uint32_t kFirstUserObjectId = 100;
}  // namespace

size_t AdoptUnnamedObjects2000(CSqlDataContainer* container) {
    if (!container || !container->m_pObjectList) return 0;
    CPageReader reader;
    if (!reader.Open(container->m_strFilePath)) return 0;
    CPfsMap allocation(reader);
    // Pages whose PFS page is lost are judged by themselves, object by object.
    std::map<uint32_t, std::unique_ptr<CHeaderFoundPages>> found;
    // Asked of the census as a question, so that a file whose catalog names every data page's
    // object is still read once.
    std::unordered_set<uint32_t> known;
    for (CSqlObject* o = container->m_pObjectList->m_pHead; o; o = o->m_pNext) known.insert(o->GetId());
    STHeaderQuestion question;
    question.match = [known](const STPageHeaderFields& f) {
        return f.nHeaderWord == page::kDataPage && f.nObjectId >= kFirstUserObjectId && f.nSlotCount != 0 &&
               known.count(f.nObjectId) == 0;
    };
    const bool whole = CHeaderCensus::ForEachMatch(
        container->m_strFilePath, reader, question, [&](STPageId p, const STPageHeaderFields& f) {
            std::unique_ptr<CHeaderFoundPages>& pages = found[f.nObjectId];
            if (!pages) pages = std::make_unique<CHeaderFoundPages>(reader, allocation, std::set<STMappedInterval>{});
            pages->Offer(p);
        });
    if (!whole) return 0;
    std::map<uint32_t, std::vector<STPageId>> pagesOf;
    for (auto& [id, pages] : found)
        if (std::vector<STPageId> taken = pages->Finish({}); !taken.empty()) pagesOf[id] = std::move(taken);
    size_t made = 0;
    for (const auto& [id, pages] : pagesOf) {
        auto* table = new CSqlTable;
        table->SetName(u"RecTab##U" + Utf8ToUtf16(std::to_string(made)));
        table->SetId(id);
        table->SetObjType(u"U ");
        for (STPageId p : pages) table->GetPageList().AddUnique(p);
        table->AddFallback("the catalog rows that name it are lost; object " + std::to_string(id) + " with " +
                           std::to_string(pages.size()) + " data pages was found by the pages' headers");
        AddTail(container->m_pObjectList, static_cast<CSqlObject*>(table));
        ++made;
    }
    return made;
}

}  // namespace ferrox
