#include "salvage/ClaimedUnits2005.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "api/EngineFlags.h"
#include "salvage/ColumnFacts.h"
#include "salvage/InferredColumns.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "salvage/OrphanUnits2005.h"
#include "pages/PageFormat.h"

namespace ferrox::sys2005 {

namespace {

// Less than what one record's NULL over a value costs a placement.
constexpr double kNullEvidence = 0.15;

bool IsUnitPlaceholder(const CSqlTable& t) {
    return t.GetObjType() == u"U " && t.GetId() >= kUnitPlaceholderIds && t.AreColumnsInferred() &&
           t.GetAllocUnitId() != 0;
}

// A table without storage: whatever columns it kept matched no unit's records (that match is
// made earlier), so they are some of its columns at most.
bool LacksStorage(const CSqlTable& t) {
    return t.GetObjType() == u"U " && t.GetId() < kUnitPlaceholderIds && !IsSystemObjectId(t.GetId()) &&
           t.GetAllocUnitId() == 0 && t.GetFirstIAMPage().IsNull() && t.GetPageList().IsEmpty() && !t.IsCompressed();
}

bool HasColumns(const CSqlTable& t) { return t.m_pColumnList && t.m_pColumnList->m_pHead; }

// The values a fixed-length column holds in the records (as bytes in a string), NULLs left out.
std::vector<std::string> FixedValues(const std::vector<STSampledRecord>& records, int32_t colId, int16_t offset,
                                     int16_t length) {
    std::vector<std::string> values;
    const size_t from = size_t(offset) - record::kFixedStart;
    for (const STSampledRecord& r : records) {
        if (size_t(colId) > r.nulls.size() || r.nulls[size_t(colId - 1)]) continue;
        if (from + size_t(length) > r.fixed.size()) continue;
        values.emplace_back(reinterpret_cast<const char*>(r.fixed.data()) + from, size_t(length));
    }
    return values;
}

// Where the values a foreign key refers to are all at hand (the referenced table's every record,
// or the unit's own for a key on its own rows), the key's values must be among them.
class CReferenceCheck {
public:
    explicit CReferenceCheck(const CSqlDataContainer& container) : m_container(container) {}

    bool Holds(const CSqlTable& table, const std::vector<STSampledRecord>& records,
               const std::vector<STGuessedColumn>& columns, const STColumnFacts& facts) {
        constexpr size_t kLeastValues = 3;
        constexpr double kLeastShare = 0.9;
        for (const STReference& ref : facts.references) {
            if (ref.nColId < 1 || size_t(ref.nColId) > columns.size()) continue;
            const STGuessedColumn& c = columns[size_t(ref.nColId - 1)];
            if (c.nOffset < int16_t(record::kFixedStart)) continue;  // only fixed-length keys are compared
            const std::vector<std::string> keys = FixedValues(records, ref.nColId, c.nOffset, c.nLength);
            std::set<std::string> referenced;
            if (!Referenced(table, records, columns, ref, c.nLength, referenced) || keys.size() < kLeastValues)
                continue;
            size_t found = 0;
            for (const auto& k : keys) found += referenced.count(k);
            if (double(found) < kLeastShare * double(keys.size())) return false;
        }
        return true;
    }

private:
    bool Referenced(const CSqlTable& table, const std::vector<STSampledRecord>& records,
                    const std::vector<STGuessedColumn>& columns, const STReference& ref, int16_t length,
                    std::set<std::string>& out) {
        if (ref.nTableId == table.GetId()) {
            if (ref.nRefColId < 1 || size_t(ref.nRefColId) > columns.size()) return false;
            const STGuessedColumn& r = columns[size_t(ref.nRefColId - 1)];
            if (r.nOffset < int16_t(record::kFixedStart) || r.nLength != length) return false;
            for (auto& v : FixedValues(records, ref.nRefColId, r.nOffset, r.nLength)) out.insert(std::move(v));
            return true;
        }
        const auto* to = dynamic_cast<const CSqlTable*>(m_container.FindObject(ref.nTableId));
        if (!to || !to->m_pColumnList || (to->GetPageList().IsEmpty() && to->GetFirstIAMPage().IsNull())) return false;
        const CSqlColumn* column = nullptr;
        for (const CSqlColumn* c = to->m_pColumnList->m_pHead; c && !column; c = c->m_pNext)
            if (c->GetColId() == uint32_t(ref.nRefColId)) column = c;
        if (!column || column->GetXOffset() < int16_t(record::kFixedStart) || column->GetLength() != length) return false;
        auto cached = m_samples.find(to);
        if (cached == m_samples.end()) {
            STSample sample;
            sample.records = SampleTableRecords(m_container, *to, &sample.bWhole);
            cached = m_samples.emplace(to, std::move(sample)).first;
        }
        if (!cached->second.bWhole) return false;
        for (auto& v : FixedValues(cached->second.records, column->GetColOrder(), column->GetXOffset(), length))
            out.insert(std::move(v));
        return true;
    }

    struct STSample {
        std::vector<STSampledRecord> records;
        bool bWhole = false;
    };
    const CSqlDataContainer& m_container;
    std::map<const CSqlTable*, STSample> m_samples;
};

// A table that has its unit: when it was made, and the unit's id.
struct STAnchor {
    int64_t nCreated;
    uint64_t nUnit;
};

std::vector<STAnchor> Anchors(const CSqlDataContainer& container) {
    std::vector<STAnchor> anchors;
    for (const CSqlObject* o = container.m_pObjectList->m_pHead; o; o = o->m_pNext) {
        const auto* t = dynamic_cast<const CSqlTable*>(o);
        if (t && t->GetObjType() == u"U " && t->GetId() < kUnitPlaceholderIds && t->GetAllocUnitId() != 0 &&
            t->GetCreated() != 0)
            anchors.push_back({t->GetCreated(), t->GetAllocUnitId()});
    }
    return anchors;
}

// Every pair of anchors has its units in the order the tables were made (two anchors at least).
bool InOrder(std::vector<STAnchor> anchors) {
    std::sort(anchors.begin(), anchors.end(), [](const STAnchor& a, const STAnchor& b) { return a.nCreated < b.nCreated; });
    // Tables made in the same tick of the clock are in no known order among themselves.
    for (size_t i = 0; i < anchors.size(); ++i)
        for (size_t j = i + 1; j < anchors.size(); ++j)
            if (anchors[i].nCreated < anchors[j].nCreated && anchors[i].nUnit > anchors[j].nUnit) return false;
    return anchors.size() >= 2;
}

bool KeepsOrder(const std::vector<STAnchor>& anchors, int64_t created, uint64_t unit) {
    for (const STAnchor& a : anchors)
        if (a.nCreated != created && (a.nCreated < created) != (a.nUnit < unit)) return false;
    return true;
}

struct STCandidate {
    CSqlTable* pUnit;
    std::vector<STGuessedColumn> columns;  // guessed with the table's facts
    bool bShown = false;                   // the guess is certain enough to give the table
};

void GiveUnit(CSqlDataContainer* container, CSqlTable* table, const STCandidate& c, size_t facts) {
    CSqlTable* unit = c.pUnit;
    table->SetAllocUnitId(unit->GetAllocUnitId());
    for (STPageId p : unit->GetPageList().GetPages()) table->GetPageList().AddUnique(p);
    table->SetFirstIAMPage(unit->GetFirstIAMPage());
    const bool partly = HasColumns(*table);
    // What the layout match said of the table no longer holds: its rows are decoded under its name.
    table->DropFallbacks("its rows are not decoded under its name");
    table->AddFallback(std::string("its allocation unit's catalog row is lost and ") +
                       (partly ? "some" : "all") + " of its column definitions; allocation unit " +
                       std::to_string(unit->GetAllocUnitId()) + " with " +
                       std::to_string(unit->GetPageList().GetSize()) +
                       " data pages, found by the pages' headers, was matched to it by what the catalog still says "
                       "of its columns (" + std::to_string(facts) + " facts: its own definitions, keys and defaults)");
    if (c.bShown) {
        const std::string made = MergeGuessedColumns(table, c.columns);
        if (!made.empty())
            table->AddFallback(std::string(partly ? "the columns it lost are" : "its rows are exported under columns") +
                               " inferred from its records, typed as their values suggest (a guess: check them): " +
                               made);
    } else {
        // The places of its columns are not all told: it takes the unit's columns as bytes.
        std::swap(table->m_pColumnList, unit->m_pColumnList);
        table->SetColumnsInferred(true);
        table->SetColumnsGuessed(unit->AreColumnsGuessed());
        for (const std::string& f : unit->GetFallbacks())
            if (f.find("columns inferred from its records") != std::string::npos) table->AddFallback(f);
    }
    Unlink(container->m_pObjectList, static_cast<CSqlObject*>(unit));
    delete unit;
}

// Tables in the order of their ids, so that every decision is taken in the same order on every run.
struct STByTableId {
    bool operator()(const CSqlTable* a, const CSqlTable* b) const { return a->GetId() < b->GetId(); }
};

// The units each table's facts agree with, and the facts.
struct STFits {
    std::map<CSqlTable*, std::vector<STCandidate>, STByTableId> candidates;
    std::map<CSqlTable*, STColumnFacts, STByTableId> facts;
};

// A unit's records, the cut of their fixed part, and what their places cost without facts.
struct STUnitGuess {
    std::vector<STSampledRecord> records;
    std::unique_ptr<CColumnGuess> guess;
    double freeCost = 0;
    size_t nFixed = 0;
    std::map<uint8_t, size_t> fixedTypes;
};

// Whether the cut could agree with the facts at all: enough columns, fixed and variable ones,
// and a fixed column of each exact type the facts name (cheap, before any placement is tried).
bool MayAgree(const STUnitGuess& u, const STColumnFacts& facts) {
    const size_t columns = u.guess->GetColumnCount();
    if (columns == 0 || static_cast<int32_t>(columns) < facts.nMaxColId) return false;
    std::set<int32_t> fixedIds, variableIds;
    std::map<uint8_t, std::set<int32_t>> typed;
    for (const STColumnFact& f : facts.facts) {
        (f.eKind == STColumnFact::EKind::kVariable ? variableIds : fixedIds).insert(f.nColId);
        if (f.nType != 0 && f.eKind == STColumnFact::EKind::kFixed) typed[f.nType].insert(f.nColId);
    }
    if (fixedIds.size() > u.nFixed || variableIds.size() > columns - u.nFixed) return false;
    for (const auto& [type, ids] : typed) {
        const auto have = u.fixedTypes.find(type);
        if (have == u.fixedTypes.end() || have->second < ids.size()) return false;
    }
    return true;
}

void FindFitsOf(const CSqlDataContainer& container, CSqlTable* t, const std::vector<CSqlTable*>& units,
                std::map<CSqlTable*, STUnitGuess>& guesses, bool types2008, STFits& fits) {
    fits.candidates.erase(t);
    fits.facts.erase(t);
    STColumnFacts facts = CollectColumnFacts(container, *t);
    AddOwnColumns(*t, facts);
    if (!IsTelling(facts)) return;
    CReferenceCheck references(container);
    STGuessOptions options;
    options.bTypes2008 = types2008;
    AddKinds(facts, options);
    for (CSqlTable* u : units) {
        if (IsStopRequested()) return;
        STUnitGuess& g = guesses[u];
        if (!MayAgree(g, facts)) continue;
        // The facts may settle what the records leave open, never overrule what their NULLs say.
        STGuessQuality told;
        std::vector<STGuessedColumn> columns = g.guess->Columns(options, &told);
        if (columns.empty() || told.placeCost > g.freeCost + kNullEvidence) continue;
        if (AgreesWithFacts(columns, facts) && references.Holds(*t, g.records, columns, facts))
            fits.candidates[t].push_back({u, std::move(columns), IsGuessShown(told, g.records.size(), facts)});
    }
    fits.facts[t] = std::move(facts);
}

// The tables a foreign key ties to the table, either way: what they know of their columns changes with it.
std::set<CSqlTable*> KeyNeighbours(const CSqlDataContainer& container, const CSqlTable& table,
                                   const std::vector<CSqlTable*>& among) {
    std::set<CSqlTable*> out;
    for (const CSqlObject* o = container.m_pObjectList->m_pHead; o; o = o->m_pNext) {
        const auto* key = dynamic_cast<const CSqlObjectKeys*>(o);
        if (!key || o->GetObjType() != u"F ") continue;
        uint32_t other = 0;
        if (key->GetObjIdFKey() == table.GetId()) other = key->GetObjIdPKey();
        else if (key->GetObjIdPKey() == table.GetId()) other = key->GetObjIdFKey();
        for (CSqlTable* t : among)
            if (other != 0 && t->GetId() == other) out.insert(t);
    }
    return out;
}

// The one unit a table takes now, if the fits decide one: a table that only one unit fits;
// else, for a table several fit, the only one whose column count is the highest column id the
// table's keys and defaults name, or the only one in the order units were made.
bool Decide(const CSqlDataContainer& container, STFits& fits, CSqlTable** table, STCandidate* chosen) {
    for (auto& [t, c] : fits.candidates) {
        if (c.size() != 1) continue;
        // Another table that only this unit fits makes it no one's.
        bool shared = false;
        for (auto& [other, otherFits] : fits.candidates)
            shared = shared || (other != t && otherFits.size() == 1 && otherFits[0].pUnit == c[0].pUnit);
        if (shared) continue;
        *table = t;
        *chosen = c[0];
        return true;
    }
    const std::vector<STAnchor> anchors = Anchors(container);
    const bool ordered = InOrder(anchors);
    for (auto& entry : fits.candidates) {
        // Named, not bound: the rules below capture it.
        CSqlTable* const t = entry.first;
        const std::vector<STCandidate>& c = entry.second;
        if (c.size() < 2) continue;
        const int32_t highest = fits.facts[t].nMaxColId;
        const auto exact = [&](const STCandidate& x) { return static_cast<int32_t>(x.columns.size()) == highest; };
        // A structured binding is captured through a variable of its own (clang 14 takes no other).
        const int64_t created = t->GetCreated();
        const auto keeps = [&](const STCandidate& x) {
            return ordered && created != 0 && KeepsOrder(anchors, created, x.pUnit->GetAllocUnitId());
        };
        for (const auto& rule : {std::function<bool(const STCandidate&)>(exact), std::function<bool(const STCandidate&)>(keeps)}) {
            if (std::count_if(c.begin(), c.end(), rule) != 1) continue;
            *table = t;
            *chosen = *std::find_if(c.begin(), c.end(), rule);
            return true;
        }
    }
    return false;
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
    STGuessOptions free;
    free.bTypes2008 = types2008;
    std::map<CSqlTable*, STUnitGuess> guesses;
    for (CSqlTable* u : units) {
        STUnitGuess& g = guesses[u];
        g.records = SampleTableRecords(*container, *u);
        g.guess = std::make_unique<CColumnGuess>(g.records, free);
        STGuessQuality quality;
        g.guess->Columns(free, &quality);
        g.freeCost = quality.placeCost;
        for (uint8_t type : g.guess->GetFixedTypes()) ++g.fixedTypes[type];
        g.nFixed = g.guess->GetFixedTypes().size();
    }
    STFits fits;
    for (CSqlTable* t : tables) FindFitsOf(*container, t, units, guesses, types2008, fits);
    // Each claim can tell more of the tables a key ties to the claimed one (a referenced column
    // now has a type and values): their fits are found again; the others only lose the unit.
    size_t claimed = 0;
    while (!IsStopRequested()) {
        CSqlTable* table = nullptr;
        STCandidate chosen{nullptr, {}};
        if (!Decide(*container, fits, &table, &chosen)) break;
        const size_t facts = fits.facts[table].facts.size();
        std::erase(tables, table);
        std::erase(units, chosen.pUnit);
        fits.candidates.erase(table);
        fits.facts.erase(table);
        for (auto& [t, candidates] : fits.candidates)
            std::erase_if(candidates, [&](const STCandidate& c) { return c.pUnit == chosen.pUnit; });
        guesses.erase(chosen.pUnit);
        GiveUnit(container, table, chosen, facts);
        ++claimed;
        for (CSqlTable* t : KeyNeighbours(*container, *table, tables))
            FindFitsOf(*container, t, units, guesses, types2008, fits);
    }
    return claimed;
}

}  // namespace ferrox::sys2005
