#include "DamagedRows.h"

#include "catalog/SqlTable.h"
#include "conversion/DataConversion.h"
#include "records/RecordStore.h"
#include "platform/TextCodec.h"

namespace tarnwick {

namespace {

// The primary key's columns as places in the table's column list (the entries of its rows).
std::vector<std::pair<size_t, const CSqlColumn*>> KeyColumns(const CSqlTable& table) {
    std::vector<std::pair<size_t, const CSqlColumn*>> key;
    for (const STSqlIndex& index : table.GetIndexList()) {
        if (!index.IsPrimaryKey()) continue;
        for (const STSqlIndexKey& k : index.keys) {
            size_t place = 0;
            for (const CSqlColumn* c = table.m_pColumnList->m_pHead; c; c = c->m_pNext, ++place)
                if (c->GetColId() == k.nColId) key.emplace_back(place, c);
        }
        break;
    }
    return key;
}

std::string WhatBecame(const STDamagedValue& v) {
    std::string text = ferrox::Utf16ToUtf8(v.strColumn) + ": " + v.strWhat;
    if (v.nKept == 0) return text + "; written as NULL";
    text += "; written in part: its first " + std::to_string(v.nKept);
    if (v.nExpected) text += " of " + std::to_string(v.nExpected);
    return text + " bytes";
}

}  // namespace

std::vector<std::string> DescribeDamagedRows(const CSqlTable& table) {
    const std::vector<STDamagedValue>& values = table.GetDamagedValues().GetListed();
    std::vector<std::string> lines;
    if (values.empty() || !table.m_pColumnList) return lines;
    const auto key = KeyColumns(table);
    CRecordStoreReader store;
    const size_t columns = table.m_pColumnList->GetItemCount();
    const bool readable = !key.empty() && store.Open(table.m_strRecordStorePath);
    std::vector<::STStoreEntry> entries;
    uint64_t row = 0;
    bool haveRow = readable && store.ReadRow(columns, entries);
    for (size_t i = 0; i < values.size();) {
        const uint64_t wanted = values[i].nRow;
        std::string line = "row " + std::to_string(wanted + 1);
        while (haveRow && row < wanted) {
            haveRow = store.ReadRow(columns, entries);
            ++row;
        }
        if (haveRow && row == wanted) {
            std::string keys;
            for (const auto& [place, column] : key) {
                if (place >= entries.size()) continue;
                const ::STStoreEntry& e = entries[place];
                keys += (keys.empty() ? "" : ", ") + ferrox::Utf16ToUtf8(column->GetColName()) + " " +
                        ferrox::Utf16ToUtf8(CDataConversion::PreviewEntryText(
                            e.nWord, e.payload.data(), column->GetDataType(), column->GetBitPos(), column->GetScale(),
                            &store.LongValues()));
            }
            if (!keys.empty()) line += " (" + keys + ")";
        }
        line += ": ";
        for (bool first = true; i < values.size() && values[i].nRow == wanted; ++i, first = false)
            line += (first ? "" : "; ") + WhatBecame(values[i]);
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace tarnwick
