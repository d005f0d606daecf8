#include "catalog2005/ClaimedUnits2005.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/EngineFlags.h"
#include "catalog/ColumnFacts.h"
#include "catalog/InferredColumns.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"

namespace ferrox::sys2005 {

namespace {

// Placeholder tables of units no catalog row names carry ids with the top bit set.
constexpr uint32_t kPlaceholderIds = 0x80000000u;
// Facts too few to tell one table from another: a unit is matched on two at least, one of
// them a type or a family of types.
constexpr size_t kLeastFacts = 2;
// Less than what one record's NULL over a value costs a placement.
constexpr double kNullEvidence = 0.15;

bool IsUnitPlaceholder(const CSqlTable& t) {
    return t.GetObjType() == u"U " && t.GetId() >= kPlaceholderIds && t.AreColumnsGuessed() && t.GetAllocUnitId() != 0;
}

// A table without storage: whatever columns it kept matched no unit's records (that match is
// made earlier), so they are some of its columns at most.
bool LacksStorage(const CSqlTable& t) {
    return t.GetObjType() == u"U " && t.GetId() < kPlaceholderIds && !IsSystemObjectId(t.GetId()) &&
           t.GetAllocUnitId() == 0 && t.GetFirstIAMPage() == 0 && t.GetPageList().IsEmpty() && !t.IsCompressed();
}

bool HasColumns(const CSqlTable& t) { return t.m_pColumnList && t.m_pColumnList->m_pHead; }

bool Telling(const STColumnFacts& facts) {
    bool typed = false;
    for (const STColumnFact& f : facts.facts) typed = typed || f.nType != 0 || f.eFamily != STColumnFact::EFamily::kAny;
    return typed && facts.facts.size() >= kLeastFacts;
}

struct STCandidate {
    CSqlTable* pUnit;
    std::vector<STGuessedColumn> columns;  // guessed with the table's facts
};

void GiveUnit(CSqlDataContainer* container, CSqlTable* table, const STCandidate& c, size_t facts) {
    CSqlTable* unit = c.pUnit;
    table->SetAllocUnitId(unit->GetAllocUnitId());
    for (uint32_t p : unit->GetPageList().GetPages()) table->GetPageList().AddUnique(p);
    table->SetFirstIAMPage(unit->GetFirstIAMPage());
    const bool partly = HasColumns(*table);
    table->AddFallback(std::string("its allocation unit's catalog row is lost and ") +
                       (partly ? "some" : "all") + " of its column definitions; allocation unit " +
                       std::to_string(unit->GetAllocUnitId()) + " with " +
                       std::to_string(unit->GetPageList().GetSize()) +
                       " data pages, found by the pages' headers, was matched to it by what the catalog still says "
                       "of its columns (" + std::to_string(facts) + " facts: its own definitions, keys and defaults)");
    const std::string made = MergeGuessedColumns(table, c.columns);
    if (!made.empty())
        table->AddFallback(std::string(partly ? "the columns it lost are" : "its rows are exported under columns") +
                           " inferred from its records, typed as their values suggest (a guess: check them): " + made);
    Unlink(container->m_pObjectList, static_cast<CSqlObject*>(unit));
    delete unit;
}

}  // namespace

size_t ClaimUnitsByColumnFacts(CSqlDataContainer* container, bool types2008) {
    if (!container || !container->m_pObjectList) return 0;
    std::vector<CSqlTable*> units, tables;
    for (CSqlObject* o = container->m_pObjectList->m_pHead; o; o = o->m_pNext) {
        auto* t = dynamic_cast<CSqlTable*>(o);
        if (t && IsUnitPlaceholder(*t)) units.push_back(t);
        else if (t && LacksStorage(*t)) tables.push_back(t);
    }
    if (units.empty() || tables.empty()) return 0;
    std::map<CSqlTable*, std::vector<STSampledRecord>> samples;
    for (CSqlTable* u : units) samples[u] = SampleTableRecords(*container, *u);

    std::map<CSqlTable*, std::vector<STCandidate>> fitsOfTable;
    std::map<CSqlTable*, STColumnFacts> factsOfTable;
    for (CSqlTable* t : tables) {
        if (IsStopRequested()) return 0;
        STColumnFacts facts = CollectColumnFacts(*container, *t);
        AddOwnColumns(*t, facts);
        if (!Telling(facts)) continue;
        factsOfTable[t] = facts;
        STGuessOptions options;
        options.bTypes2008 = types2008;
        AddKinds(facts, options);
        STGuessOptions free;
        free.bTypes2008 = types2008;
        for (CSqlTable* u : units) {
            // The facts may settle what the records leave open, never overrule what their NULLs say.
            STGuessQuality alone, told;
            if (GuessColumns(samples[u], free, &alone).empty()) continue;
            std::vector<STGuessedColumn> columns = GuessColumns(samples[u], options, &told);
            if (columns.empty() || told.placeCost > alone.placeCost + kNullEvidence) continue;
            if (AgreesWithFacts(columns, facts)) fitsOfTable[t].push_back({u, std::move(columns)});
        }
    }
    // A table that only one unit fits takes it, and that unit fits no other table any more;
    // where no table is left with one, a unit whose column count is the highest column id the
    // table's keys and defaults name is preferred to the others that fit.
    size_t claimed = 0;
    for (bool narrowed = true; narrowed;) {
        narrowed = false;
        for (auto& [table, fits] : fitsOfTable) {
            if (fits.size() != 1) continue;
            const STCandidate taken = fits[0];
            GiveUnit(container, table, taken, factsOfTable[table].facts.size());
            ++claimed;
            fits.clear();
            for (auto& [other, otherFits] : fitsOfTable)
                std::erase_if(otherFits, [&](const STCandidate& c) { return c.pUnit == taken.pUnit; });
            narrowed = true;
            break;
        }
        if (narrowed) continue;
        for (auto& [table, fits] : fitsOfTable) {
            const auto exact = [&](const STCandidate& c) {
                return static_cast<int32_t>(c.columns.size()) == factsOfTable[table].nMaxColId;
            };
            if (fits.size() < 2 || std::count_if(fits.begin(), fits.end(), exact) != 1) continue;
            std::erase_if(fits, [&](const STCandidate& c) { return !exact(c); });
            narrowed = true;
            break;
        }
    }
    return claimed;
}

}  // namespace ferrox::sys2005
