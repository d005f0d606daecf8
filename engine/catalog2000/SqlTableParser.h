#pragma once
// Rebuilds the catalog of a SQL Server 2000 file from sysobjects, syscolumns, sysindexes and
// syscomments.
#include "catalog/SqlDataContainer.h"

class CSqlTableParser {
public:
    CSqlTableParser() = default;
    virtual ~CSqlTableParser() = default;

    bool ParseCatalog(CSqlDataContainer* container);

private:
    int16_t m_nPageSize = 8192;
};
