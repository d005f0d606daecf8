#include "catalog2008/SqlTableParser2008.h"

#include <map>
#include <vector>

#include "api/EngineFlags.h"
#include "catalog2005/BuilderSupport.h"
#include "salvage/RebuiltColumns2008.h"
#include "catalog2008/SystemLayouts2008.h"

using namespace ferrox;
using namespace ferrox::sys2008;
using namespace ferrox::builders;


bool CSqlTableParser2008::LoadSysRowsets(CSqlDataContainer* c) {
    return LoadSystemTable(c, u"sysrowsets", sys2005::kSysRowsetsId, DescribeSysRowsets2008,
                           &CSqlTableParser2005::BuildRowsets);
}

bool CSqlTableParser2008::LoadSysRowsetColumns(CSqlDataContainer* c) {
    return LoadSystemTable(c, u"sysrscols", kSysRsColsId, DescribeSysRsCols,
                           static_cast<BuilderFn>(&CSqlTableParser2008::BuildRsCols));
}

bool CSqlTableParser2008::LoadSysHobtColumns(CSqlDataContainer*) { return true; }

bool CSqlTableParser2008::BuildRsCols(CSqlDataContainer* container, CSqlTable* table) {
    if (IsStopRequested()) return false;
    CRowReader rows(table, RowWidth(table, kRcColumns));
    if (!rows.IsOpen()) return false;
    // Rows of tables that syscolpars gave no column at all, by object id.
    std::map<uint32_t, std::vector<STRowsetColumn>> lost;
    // Rows of columns a table lacks while syscolpars gave it others: their definitions went with
    // a lost syscolpars page (a dropped column leaves no row here).
    std::map<uint32_t, std::vector<STRowsetColumn>> partly;
    while (rows.Next()) {
        const uint64_t rowset = FieldInt<uint64_t>(rows[kRcRsId]);
        CSqlTable* owner = FindTableByRowset(container, rowset);
        // The low halves hold the leaf-level values; the high halves those of index rows.
        const auto offset = static_cast<int16_t>(FieldInt<uint32_t>(rows[kRcOffset]) & 0xFFFF);
        const auto nullBit = static_cast<int16_t>(FieldInt<uint32_t>(rows[kRcNullBit]) & 0xFFFF);
        const auto bitPos = static_cast<uint8_t>(FieldInt<uint16_t>(rows[kRcBitPos]) & 0xFF);
        const uint32_t colId = FieldInt<uint32_t>(rows[kRcRsColId]);
        if (!owner) {
            if (rowset >= kFirstUserRowsetId && !m_listedRowsets.count(rowset))
                m_orphanRowsetColumns[rowset].push_back(
                    {colId, FieldInt<int32_t>(rows[kRcHbColId]), FieldInt<uint32_t>(rows[kRcTi]), offset, nullBit,
                     bitPos});
            continue;
        }
        CSqlColumn* column = FindColumn(owner, colId);
        if (!column) {
            if (owner->GetObjType() == u"U " && colId <= kLastColumnId)
                (owner->m_pColumnList->m_pHead ? partly : lost)[owner->GetId()].push_back(
                    {colId, FieldInt<int32_t>(rows[kRcHbColId]), FieldInt<uint32_t>(rows[kRcTi]), offset, nullBit,
                     bitPos});
            else if (owner->GetObjType() == u"U ")
                owner->GetVacatedColumns().push_back(
                    {nullBit, offset, offset > 0 ? FixedBytesOfTypeInfo(FieldInt<uint32_t>(rows[kRcTi])) : int16_t(0)});
            continue;
        }
        SetPhysicalColumn(column, FieldInt<int32_t>(rows[kRcHbColId]));
        SetLeafPlacement(column, offset, bitPos, nullBit);
        NoteVarDecimal(owner, column);
    }
    for (auto& [id, columns] : lost)
        if (RebuildColumns(FindTable(container, id), std::move(columns))) NoteRebuiltColumns(id);
    for (auto& [id, columns] : partly)
        if (AddLostColumns(FindTable(container, id), std::move(columns))) NoteRebuiltColumns(id, true);
    return rows.Finished();
}
