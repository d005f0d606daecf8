#include "catalog/SqlColumn.h"

CSqlColumn* CSqlColumn::Search(uint32_t colId) {
    for (CSqlColumn* p = this; p; p = p->m_pNext)
        if (p->m_nColId == colId) return p;
    return nullptr;
}
