#pragma once
// What the decoder met on the pages of one system table while the catalog was read: a lost
// catalog page loses what it described without any user table saying so, so the report names
// the system table itself.
#include <cstdint>
#include <string>
#include <vector>

struct STCatalogTableDamage {
    std::string strName;
    uint32_t nPagesListed = 0;
    uint32_t nPagesRead = 0;  // data pages of the table whose records were decoded
    uint32_t nPagesUnreadable = 0;
    uint32_t nPagesNotData = 0;
    uint32_t nPagesForeign = 0;
    uint32_t nPagesPastEnd = 0;
    uint64_t nRowsDecoded = 0;
    uint64_t nRecordsRejected = 0;
    // Pages read around damage (a lost header, a lost slot array, a stripe of damaged bytes),
    // and their records the damage hit, left out.
    uint32_t nPagesPartlyDamaged = 0;
    uint64_t nRecordsHit = 0;
    // The object ids of the rows beside each row the damage took (rows keyed by object id).
    std::vector<uint32_t> objectsBesideLostRows;
    std::vector<std::string> fallbacks;
    // Foreign pages and pages past the end are no loss by themselves (undamaged files have them).
    bool HasLoss() const {
        return nPagesUnreadable || nPagesNotData || nRecordsRejected || nPagesPartlyDamaged || nRecordsHit ||
               !fallbacks.empty();
    }
};
