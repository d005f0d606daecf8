#include "catalog2000/UnnamedObjects2000.h"

#include <map>
#include <string>
#include <vector>

#include "api/EngineFlags.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "pages/File64.h"
#include "pages/PageFormat.h"
#include "pages/HeaderCensus.h"
#include "pages/PfsMap.h"
#include "platform/TextCodec.h"

namespace ferrox {

namespace {
// Ids below this are the system tables'; their pages are never a user's table.
constexpr uint32_t kFirstUserObjectId = 100;
}  // namespace

size_t AdoptUnnamedObjects2000(CSqlDataContainer* container) {
    if (!container || !container->m_pObjectList) return 0;
    CFile64 file;
    if (!file.Open(container->m_strFilePath)) return 0;
    CPfsMap allocation(file);
    std::map<uint32_t, std::vector<uint32_t>> pagesOf;
    const std::shared_ptr<const CHeaderCensus> census = CHeaderCensus::Find(container->m_strFilePath);
    const uint32_t count = file.GetPageCount();
    for (uint32_t p = 0; p < count; ++p) {
        if (IsStopRequested()) return 0;
        const STPageHeaderFields f = CHeaderCensus::ReadFields(census.get(), file, p);
        if (f.nHeaderWord != page::kDataPage) continue;
        const uint32_t id = f.nObjectId;
        if (id < kFirstUserObjectId || f.nSlotCount == 0) continue;
        if (container->FindObject(id) || !allocation.IsAllocated(p)) continue;
        pagesOf[id].push_back(p);
    }
    size_t made = 0;
    for (const auto& [id, pages] : pagesOf) {
        auto* table = new CSqlTable;
        table->SetName(u"RecTab##U" + Utf8ToUtf16(std::to_string(made)));
        table->SetId(id);
        table->SetObjType(u"U ");
        for (uint32_t p : pages) table->GetPageList().AddUnique(p);
        table->AddFallback("the catalog rows that name it are lost; object " + std::to_string(id) + " with " +
                           std::to_string(pages.size()) + " data pages was found by the pages' headers");
        AddTail(container->m_pObjectList, static_cast<CSqlObject*>(table));
        ++made;
    }
    return made;
}

}  // namespace ferrox
