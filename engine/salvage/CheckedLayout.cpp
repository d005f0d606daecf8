#include "salvage/CheckedLayout.h"

#include <string>
#include <vector>

#include "catalog/SqlDataContainer.h"
#include "catalog/StorageTypes.h"
#include "salvage/ColumnFacts.h"
#include "salvage/DerivedLayout.h"
#include "salvage/GuessedColumns.h"
#include "salvage/InferredColumns.h"
#include "salvage/OrphanUnits2005.h"

namespace ferrox {

namespace {

bool Fits(const CSqlDataContainer& container, const CSqlTable& table) {
    size_t rows = 0;
    return sys2005::EveryRecordFits(container.m_strFilePath, table, &rows, true);
}

std::vector<CSqlColumn*> StoredColumns(CSqlTable* table) {
    std::vector<CSqlColumn*> stored;
    for (CSqlColumn* c = table->m_pColumnList->m_pHead; c; c = c->m_pNext)
        if (!c->IsComputed()) stored.push_back(c);
    return stored;
}

// The places the records suggest, for the columns the catalog defines: one guessed column per
// stored column, in the same order, of the same kind and, for fixed ones, the same width.
bool PlaceFromRecords(const CSqlDataContainer& container, CSqlTable* table, bool types2008) {
    STColumnFacts facts = CollectColumnFacts(container, *table);
    AddOwnColumns(*table, facts);
    STGuessOptions options;
    options.bTypes2008 = types2008;
    AddKinds(facts, options);
    const std::vector<STGuessedColumn> guessed = GuessColumns(SampleTableRecords(container, *table), options);
    const std::vector<CSqlColumn*> stored = StoredColumns(table);
    if (guessed.empty() || guessed.size() != stored.size()) return false;
    for (size_t i = 0; i < stored.size(); ++i) {
        const bool variable = xtype::IsVariableLength(stored[i]->GetDataType()) || stored[i]->GetLength() < 0;
        if ((guessed[i].nOffset < 0) != variable) return false;
        if (!variable && guessed[i].nLength != stored[i]->GetLength()) return false;
    }
    for (size_t i = 0; i < stored.size(); ++i) {
        stored[i]->SetXOffset(guessed[i].nOffset);
        stored[i]->SetColOrder(guessed[i].nNullBit);
        stored[i]->SetPhysicalColId(guessed[i].nNullBit);
        stored[i]->SetBitPos(guessed[i].nBitPos);
    }
    return true;
}

}  // namespace

ELayoutCheck CheckLaidOutLayout(const CSqlDataContainer& container, CSqlTable* table, bool types2008, bool keysFirst) {
    if (!table || !table->m_pColumnList || Fits(container, *table)) return ELayoutCheck::kFits;
    DeriveLayout(table, !keysFirst);
    if (Fits(container, *table)) {
        table->AddFallback(keysFirst ? "laid out with its clustered index's keys first, the places contradict its "
                                       "records; laid out in column id order they fit them, and were taken"
                                     : "laid out in column id order, the places contradict its records; laid out with "
                                       "its clustered index's keys first they fit them, and were taken");
        return ELayoutCheck::kOtherOrder;
    }
    if (PlaceFromRecords(container, table, types2008) && Fits(container, *table)) {
        table->AddFallback("the places laid out contradict its records; its columns take the places its records "
                           "suggest instead (a guess: check them)");
        return ELayoutCheck::kFromRecords;
    }
    table->m_pColumnList->Clear();
    table->AddFallback("the places laid out contradict its records and no other places of its columns fit them: "
                       "its rows are not exported under its column definitions");
    return ELayoutCheck::kContradicted;
}

}  // namespace ferrox
