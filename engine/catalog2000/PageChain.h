#pragma once
// Finding a system table's pages without its catalog: a scan of page headers for the head
// of the object's page chain, and the walk along its next links with the IAM fallback.
// Shared by the 2000 and 2005 catalog readers.
#include <cstdint>
#include <string>

#include "catalog/SqlTable.h"

namespace ferrox {

// Which pages a header scan accepts besides the header word and object id.
enum class EPageOwner {
    kObjectId,          // header object id alone (SQL Server 2000)
    kSystemAllocUnit,   // also the 16-bit value at header offset 6 below 256 (2005 system tables)
};

// The head of the object's page chain, the first match of every file in file order; null when
// none was found, when stopped or when the database cannot be opened. The backward walk stops
// at a page already visited.
STPageId LocateFirstPage(uint16_t headerWord, uint32_t objectId, const std::u16string& filePath,
                         EPageOwner owner = EPageOwner::kObjectId);

// Walks the chain from page list entry 0; on a break, falls back to the object's IAM chain.
// False when stopped or when the file cannot be opened. brokenLink, when given, receives the
// page a link of the chain named that is of no known kind (zeroed or overwritten), else null; that
// page is kept in the list.
bool CollectPageChain(CSqlTable* table, const std::u16string& filePath,
                      EPageOwner owner = EPageOwner::kObjectId, STPageId* brokenLink = nullptr);

// After the decoder ran: a page a live link named held rows whatever its PFS byte says, so it
// counts as lost even where the decoder, told by the PFS page it was unused, did not count it.
void NoteBrokenLink(CSqlTable* table, const std::u16string& filePath, STPageId brokenLink);

}  // namespace ferrox
