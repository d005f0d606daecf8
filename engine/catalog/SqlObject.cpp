#include "catalog/SqlObject.h"

CSqlObject* CSqlObject::Search(uint32_t id) {
    for (CSqlObject* p = this; p; p = p->m_pNext)
        if (p->m_nId == id) return p;
    return nullptr;
}

CSqlObject* SearchRowset(CSqlObject* start, uint64_t rowsetId) {
    for (CSqlObject* p = start; p; p = p->m_pNext)
        if (p->GetRowsetId() == rowsetId) return p;
    return nullptr;
}
