#include "salvage/LostCatalogRows.h"

#include <set>
#include <string>

#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"

namespace ferrox::salvage {

size_t NameTablesBesideLostColumnRows(CSqlDataContainer* container) {
    if (!container) return 0;
    std::set<uint32_t> named;
    for (const STCatalogTableDamage& damage : container->m_catalogDamage) {
        if (damage.strName != "syscolumns" && damage.strName != "syscolpars") continue;
        for (uint32_t id : damage.objectsBesideLostRows) {
            auto* table = dynamic_cast<CSqlTable*>(container->FindObject(id));
            if (!table || table->GetObjType() != u"U " || !named.insert(id).second) continue;
            table->AddFallback("a row of " + damage.strName + " beside its own column rows lay on damaged bytes and "
                               "was lost: one of its column definitions may be lost with it");
        }
    }
    return named.size();
}

}  // namespace ferrox::salvage
