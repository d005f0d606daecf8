#pragma once
// What the rest of the catalog still says about a table's columns when their definitions are
// lost: a foreign key's column has its referenced column's type (and the other way round), a default of getdate() sits on
// a date column and one of newid() on a GUID, a number's column is of a fixed-length type, and
// no key, default or check names a column past the table's last. Each fact is by column id.
#include <cstdint>
#include <vector>

#include "salvage/GuessedColumns.h"

class CSqlDataContainer;
class CSqlTable;

namespace ferrox {

struct STColumnFact {
    enum class EKind : uint8_t { kFixed, kVariable };
    enum class EFamily : uint8_t { kAny, kNumber, kDateTime, kGuid };
    int32_t nColId = 0;
    EKind eKind = EKind::kFixed;
    EFamily eFamily = EFamily::kAny;
    uint8_t nType = 0;     // the exact type, when a referenced column gives it (0: not known)
    int16_t nLength = 0;
};

// A foreign key's column and the column it refers to: the values of the one are values of the other.
struct STReference {
    int32_t nColId = 0;
    uint32_t nTableId = 0;  // the referenced table (the table itself, for a key on its own rows)
    int32_t nRefColId = 0;
};

struct STColumnFacts {
    std::vector<STColumnFact> facts;
    std::vector<STReference> references;
    int32_t nMaxColId = 0;  // the highest column id any key, default or check names
    bool bClusteredNotUnique = false;  // a clustered index that is not unique: rows carry a uniquifier
};

STColumnFacts CollectColumnFacts(const CSqlDataContainer& container, const CSqlTable& table);
// The definitions the table still has are facts too: their kind and, for fixed-length ones, their
// exact type.
void AddOwnColumns(const CSqlTable& table, STColumnFacts& facts);

// The facts' kinds as a guess takes them.
void AddKinds(const STColumnFacts& facts, STGuessOptions& options);

// Facts enough to tie a guess down (and to tell one table's unit from another's): two at least,
// one of them a type or a family of types.
bool IsTelling(const STColumnFacts& facts);

// Whether every cut between two fixed-length columns of text or bytes that lie side by side in
// a guess is told by a fact of the exact type of one of them: the bytes alone cannot tell where
// one such column ends and the next begins (held against a guess the NULLs of its records do not
// tie down, whose records then show nothing beyond the facts).
bool AreTextCutsTold(const std::vector<STGuessedColumn>& columns, const STColumnFacts& facts);

// Whether guessed columns (in column id order) agree with every fact.
bool AgreesWithFacts(const std::vector<STGuessedColumn>& columns, const STColumnFacts& facts);

}  // namespace ferrox
