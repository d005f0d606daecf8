#include "salvage/ColumnFacts.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "catalog/SqlDataContainer.h"
#include "catalog/SqlObject.h"
#include "catalog/SqlTable.h"
#include "catalog/StorageTypes.h"

namespace ferrox {

namespace {

using EKind = STColumnFact::EKind;
using EFamily = STColumnFact::EFamily;

bool IsOfFamily(uint8_t type, EFamily family) {
    switch (family) {
    case EFamily::kAny: return true;
    case EFamily::kGuid: return type == xtype::kUniqueIdentifier;
    case EFamily::kDateTime:
        return type == xtype::kDateTime || type == xtype::kSmallDateTime ||
               (type >= xtype::kDate && type <= xtype::kDateTimeOffset);
    case EFamily::kNumber:
        switch (type) {
        case xtype::kTinyInt: case xtype::kSmallInt: case xtype::kInt: case xtype::kReal: case xtype::kMoney:
        case xtype::kFloat: case xtype::kBit: case xtype::kDecimal: case xtype::kNumeric: case xtype::kSmallMoney:
        case xtype::kBigInt:
            return true;
        default: return false;
        }
    }
    return false;
}

// A default's text without its parentheses and blanks, in lower case.
std::string Plain(const std::u16string& text) {
    std::string plain;
    for (char16_t c : text)
        if (c != u'(' && c != u')' && c != u' ') plain += c < 0x80 ? static_cast<char>(std::tolower(c)) : '?';
    return plain;
}

// The family a default's value tells, and whether it tells one at all: a string's column may
// be of either kind and says nothing.
bool FamilyOfDefault(const std::u16string& text, EFamily* family) {
    const std::string plain = Plain(text);
    static const char* const kDateFunctions[] = {"getdate", "getutcdate", "sysdatetime", "sysutcdatetime",
                                                 "sysdatetimeoffset", "current_timestamp"};
    for (const char* f : kDateFunctions)
        if (plain == f) return *family = EFamily::kDateTime, true;
    if (plain == "newid" || plain == "newsequentialid") return *family = EFamily::kGuid, true;
    const size_t digits = plain.find_first_not_of("+-");
    if (digits == std::string::npos || plain.find_first_not_of("0123456789.", digits) != std::string::npos) return false;
    *family = EFamily::kNumber;
    return true;
}

void NoteColumn(STColumnFacts& facts, int32_t colId) { facts.nMaxColId = std::max(facts.nMaxColId, colId); }

// A 2000 index row copies each key column's type and length: one fact per column, however
// many indexes name it (a second index on the same column tells nothing new).
void AddIndexKeyFacts(const STSqlIndexKey& key, STColumnFacts& facts) {
    if (key.nType == 0 || key.nColId == 0) return;
    const int32_t colId = static_cast<int32_t>(key.nColId);
    for (const STColumnFact& f : facts.facts)
        if (f.nColId == colId && f.nType != 0) return;
    const EKind kind = xtype::IsVariableLength(key.nType) ? EKind::kVariable : EKind::kFixed;
    facts.facts.push_back({colId, kind, EFamily::kAny, key.nType, key.nLength});
}

void AddForeignKeyFacts(const CSqlDataContainer& container, const CSqlTable& table, const CSqlObjectKeys& key,
                        STColumnFacts& facts) {
    for (uint32_t id : key.GetFKeyColId()) NoteColumn(facts, static_cast<int32_t>(id));
    for (size_t k = 0; k < key.GetFKeyColId().size() && k < key.GetPKeyColId().size(); ++k)
        facts.references.push_back({static_cast<int32_t>(key.GetFKeyColId()[k]), key.GetObjIdPKey(),
                                    static_cast<int32_t>(key.GetPKeyColId()[k])});
    const auto* to = dynamic_cast<const CSqlTable*>(container.FindObject(key.GetObjIdPKey()));
    // Columns inferred as bytes say nothing of a type; guessed ones say what they were guessed as.
    if (!to || to == &table || (to->AreColumnsInferred() && !to->AreColumnsGuessed()) || !to->m_pColumnList) return;
    for (size_t k = 0; k < key.GetFKeyColId().size() && k < key.GetPKeyColId().size(); ++k) {
        for (const CSqlColumn* c = to->m_pColumnList->m_pHead; c; c = c->m_pNext) {
            if (c->GetColId() != key.GetPKeyColId()[k]) continue;
            STColumnFact fact;
            fact.nColId = static_cast<int32_t>(key.GetFKeyColId()[k]);
            fact.eKind = xtype::IsVariableLength(c->GetDataType()) ? EKind::kVariable : EKind::kFixed;
            fact.nType = c->GetDataType();
            fact.nLength = c->GetLength();
            facts.facts.push_back(fact);
        }
    }
}

// A key of another table that refers to this one: the referenced column has the type of the
// referring one.
void AddReferringKeyFacts(const CSqlDataContainer& container, const CSqlTable& table, const CSqlObjectKeys& key,
                          STColumnFacts& facts) {
    for (uint32_t id : key.GetPKeyColId()) NoteColumn(facts, static_cast<int32_t>(id));
    const auto* from = dynamic_cast<const CSqlTable*>(container.FindObject(key.GetObjIdFKey()));
    if (!from || from == &table || (from->AreColumnsInferred() && !from->AreColumnsGuessed()) || !from->m_pColumnList)
        return;
    for (size_t k = 0; k < key.GetFKeyColId().size() && k < key.GetPKeyColId().size(); ++k) {
        for (const CSqlColumn* c = from->m_pColumnList->m_pHead; c; c = c->m_pNext) {
            if (c->GetColId() != key.GetFKeyColId()[k]) continue;
            STColumnFact fact;
            fact.nColId = static_cast<int32_t>(key.GetPKeyColId()[k]);
            fact.eKind = xtype::IsVariableLength(c->GetDataType()) ? EKind::kVariable : EKind::kFixed;
            // A guessed referring column tells its kind; only a defined one its exact type.
            if (!from->AreColumnsGuessed()) {
                fact.nType = c->GetDataType();
                fact.nLength = c->GetLength();
            }
            facts.facts.push_back(fact);
        }
    }
}

// Computed columns take no place in the records: the place a column id names is the id less
// the computed columns before it. Only for a table that kept no column of its own, whose facts
// are then all told by place (the definitions it kept are matched by their ids).
void ToPlaces(const CSqlDataContainer& container, const CSqlTable& table, STColumnFacts& facts) {
    const auto computed = container.m_computedColumnIds.find(table.GetId());
    if (computed == container.m_computedColumnIds.end()) return;
    for (const CSqlColumn* c = table.m_pColumnList ? table.m_pColumnList->m_pHead : nullptr; c; c = c->m_pNext)
        if (!c->IsComputed()) return;
    auto place = [&](int32_t id) {
        int32_t before = 0;
        for (uint32_t c : computed->second) before += int32_t(c) < id;
        return id - before;
    };
    for (STColumnFact& f : facts.facts) f.nColId = place(f.nColId);
    for (STReference& r : facts.references) {
        r.nColId = place(r.nColId);
        if (r.nTableId == table.GetId()) r.nRefColId = place(r.nRefColId);
    }
    facts.nMaxColId = place(facts.nMaxColId);
}

}  // namespace

STColumnFacts CollectColumnFacts(const CSqlDataContainer& container, const CSqlTable& table) {
    STColumnFacts facts;
    for (const STSqlIndex& index : table.GetIndexList()) {
        facts.bClusteredNotUnique = facts.bClusteredNotUnique || (index.bClustered && !index.IsUnique());
        for (const STSqlIndexKey& k : index.keys) {
            NoteColumn(facts, static_cast<int32_t>(k.nColId));
            AddIndexKeyFacts(k, facts);
        }
        for (uint32_t id : index.included) NoteColumn(facts, static_cast<int32_t>(id));
    }
    if (!container.m_pObjectList) return facts;
    for (const CSqlObject* o = container.m_pObjectList->m_pHead; o; o = o->m_pNext) {
        const bool own = o->GetParentObj() == table.GetId() && o->GetParentColumn() > 0;
        if (own && (o->GetObjType() == u"D " || o->GetObjType() == u"C ")) NoteColumn(facts, o->GetParentColumn());
        if (own && o->GetObjType() == u"D ") {
            const auto* props = dynamic_cast<const CSqlObjectProps*>(o);
            EFamily family = EFamily::kAny;
            if (props && FamilyOfDefault(props->GetValue(), &family))
                facts.facts.push_back({o->GetParentColumn(), EKind::kFixed, family, 0, 0});
        }
        const auto* key = dynamic_cast<const CSqlObjectKeys*>(o);
        if (key && o->GetObjType() == u"F " && key->GetObjIdFKey() == table.GetId())
            AddForeignKeyFacts(container, table, *key, facts);
        if (key && o->GetObjType() == u"F " && key->GetObjIdPKey() == table.GetId() && key->GetObjIdFKey() != table.GetId())
            AddReferringKeyFacts(container, table, *key, facts);
    }
    // A computed column's own id names no place: no fact may sit on it.
    if (const auto computed = container.m_computedColumnIds.find(table.GetId());
        computed != container.m_computedColumnIds.end()) {
        const auto isComputed = [&](int32_t id) {
            return std::find(computed->second.begin(), computed->second.end(), uint32_t(id)) != computed->second.end();
        };
        std::erase_if(facts.facts, [&](const STColumnFact& f) { return isComputed(f.nColId); });
        std::erase_if(facts.references, [&](const STReference& r) { return isComputed(r.nColId); });
    }
    ToPlaces(container, table, facts);
    return facts;
}

void AddOwnColumns(const CSqlTable& table, STColumnFacts& facts) {
    if (!table.m_pColumnList) return;
    for (const CSqlColumn* c = table.m_pColumnList->m_pHead; c; c = c->m_pNext) {
        if (c->IsComputed() || c->GetColId() == 0) continue;
        STColumnFact fact;
        fact.nColId = static_cast<int32_t>(c->GetColId());
        fact.eKind = xtype::IsVariableLength(c->GetDataType()) || c->GetLength() < 0 ? EKind::kVariable : EKind::kFixed;
        fact.nType = c->GetDataType();
        fact.nLength = c->GetLength();
        facts.facts.push_back(fact);
        NoteColumn(facts, fact.nColId);
    }
}

void AddKinds(const STColumnFacts& facts, STGuessOptions& options) {
    options.bUniquifier = options.bUniquifier || facts.bClusteredNotUnique;
    for (const STColumnFact& f : facts.facts)
        (f.eKind == EKind::kVariable ? options.variableColumnIds : options.fixedColumnIds).push_back(f.nColId);
}

bool IsTelling(const STColumnFacts& facts) {
    constexpr size_t kLeastFacts = 2;
    bool typed = false;
    for (const STColumnFact& f : facts.facts) typed = typed || f.nType != 0 || f.eFamily != EFamily::kAny;
    return typed && facts.facts.size() >= kLeastFacts;
}

bool AreTextCutsTold(const std::vector<STGuessedColumn>& columns, const STColumnFacts& facts) {
    auto isText = [](const STGuessedColumn& c) {
        return c.nOffset >= 0 && (c.nType == xtype::kChar || c.nType == xtype::kNChar || c.nType == xtype::kBinary);
    };
    auto isTyped = [&](const STGuessedColumn& c) {
        for (const STColumnFact& f : facts.facts)
            if (f.nColId == c.nNullBit && f.nType != 0) return true;
        return false;
    };
    for (const STGuessedColumn& a : columns) {
        if (!isText(a)) continue;
        for (const STGuessedColumn& b : columns)
            if (isText(b) && b.nOffset == a.nOffset + a.nLength && !isTyped(a) && !isTyped(b)) return false;
    }
    return true;
}

bool AgreesWithFacts(const std::vector<STGuessedColumn>& columns, const STColumnFacts& facts) {
    if (facts.nMaxColId > static_cast<int32_t>(columns.size())) return false;
    for (const STColumnFact& f : facts.facts) {
        if (f.nColId < 1 || f.nColId > static_cast<int32_t>(columns.size())) return false;
        const STGuessedColumn& c = columns[size_t(f.nColId - 1)];
        if ((c.nOffset < 0) != (f.eKind == EKind::kVariable)) return false;
        if (!IsOfFamily(c.nType, f.eFamily)) return false;
        // A referenced column's exact type: the same type, and for fixed-length text the same width.
        if (f.nType != 0 && f.eKind == EKind::kFixed && (c.nType != f.nType || c.nLength != f.nLength)) return false;
    }
    return true;
}

}  // namespace ferrox
