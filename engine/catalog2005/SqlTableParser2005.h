#pragma once
// Rebuilds the catalog of a SQL Server 2005 file from its system base tables.
#include "catalog/SqlDataContainer.h"

class CSqlTableParser2005 {
public:
    CSqlTableParser2005() = default;
    virtual ~CSqlTableParser2005() = default;

    bool ParseCatalog(CSqlDataContainer* container);

private:
    int16_t m_nPageSize = 8192;
};
