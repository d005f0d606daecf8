#pragma once
// A catalog built by hand, with record store files written the way the decoder writes them:
// the smallest fixture that puts chosen stored bytes (NULLs, empty strings, long values,
// damaged values) in front of a writer.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "records/RecordStore.h"
#include "records/RecordStoreFormat.h"

namespace handcatalog {

using Bytes = std::vector<uint8_t>;

struct STEntry {
    enum EKind { kNull, kValue, kEmpty, kSide } eKind;
    Bytes value;
    std::u16string strPath;
};
inline STEntry Null() { return {STEntry::kNull, {}, {}}; }
inline STEntry Empty() { return {STEntry::kEmpty, {}, {}}; }
inline STEntry Val(Bytes b) { return {STEntry::kValue, std::move(b), {}}; }
inline STEntry Int(int32_t v) {
    Bytes b(4);
    for (int i = 0; i < 4; ++i) b[size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
    return Val(b);
}
inline STEntry Str(const std::string& s) { return Val(Bytes(s.begin(), s.end())); }
inline STEntry Wide(std::u16string_view s) {
    const std::string b = ferrox::Utf16ToBytes(s);
    return Val(Bytes(b.begin(), b.end()));
}
// A long value with the bytes of a file the test wrote (Rows copies them into the table's
// long-value file); a path with no file gives a location past that file's end.
inline STEntry Side(const std::u16string& path) { return {STEntry::kSide, {}, path}; }

class CCatalog {
public:
    explicit CCatalog(const CTempFolder& folder) : m_folder(folder) { m_container.m_strFilePath = u"/data/Sales.mdf"; }

    CSqlTable* Table(const std::u16string& name, uint32_t id, const std::u16string& type = u"U ") {
        auto* table = new CSqlTable;
        table->SetName(name);
        table->SetId(id);
        table->SetObjType(type);
        AddTail(m_container.m_pObjectList, table);
        return table;
    }
    CSqlColumn* Column(CSqlTable* table, const std::u16string& name, uint8_t type, int16_t length, bool notNull) {
        auto* column = new CSqlColumn;
        column->SetColName(name);
        column->SetDataType(type);
        column->SetUserDataType(type);
        column->SetLength(length);
        column->SetTypeState(notNull ? 1 : 0);
        column->SetColId(static_cast<uint32_t>(table->m_pColumnList->GetItemCount() + 1));
        column->SetColObjId(table->GetId());
        AddTail(table->m_pColumnList, column);
        return column;
    }
    CSqlObjectProps* Props(const std::u16string& name, uint32_t id, const std::u16string& type, uint32_t parent,
                           const std::u16string& text) {
        auto* props = new CSqlObjectProps;
        props->SetName(name);
        props->SetId(id);
        props->SetObjType(type);
        props->SetParentObj(parent);
        props->SetValue(text);
        AddTail(m_container.m_pObjectList, props);
        return props;
    }
    // The primary key on the columns (col ids), in key order.
    void PrimaryKey(CSqlTable* table, const std::u16string& name, const std::vector<uint32_t>& colIds) {
        STSqlIndex index;
        index.strName = name;
        index.nIndexId = 1;
        index.nStatus = STSqlIndex::kPrimaryKey | STSqlIndex::kUnique;
        for (uint32_t id : colIds) index.keys.push_back({id, false});
        table->AddIndex(index);
    }
    void Rows(CSqlTable* table, const std::vector<std::vector<STEntry>>& rows) {
        table->m_strRecordStorePath = m_folder.File16("store_" + std::to_string(table->GetId()));
        CRecordStoreWriter writer;
        ASSERT_TRUE(writer.Open(table->m_strRecordStorePath));
        for (const auto& row : rows)
            for (const STEntry& e : row) {
                switch (e.eKind) {
                case STEntry::kNull: writer.AppendNull(); break;
                case STEntry::kEmpty: writer.AppendEntry(ferrox::store::kEmptyValue, nullptr); break;
                case STEntry::kValue: writer.AppendValue(e.value.data(), e.value.size()); break;
                case STEntry::kSide: {
                    std::ifstream in(ferrox::Utf16ToUtf8(e.strPath), std::ios::binary);
                    if (!in) {
                        writer.AppendLocation({ferrox::store::kNoOffset, 1});
                        break;
                    }
                    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                    table->AddLongValueFile(writer.GetLongValuePath());
                    writer.AppendLongValue(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
                    break;
                }
                }
            }
        ASSERT_TRUE(writer.Close());
    }
    // A file of the folder holding the bytes, for a Side entry.
    std::u16string SideFile(const std::string& name, const std::string& bytes) {
        WriteBytes(m_folder.File(name), bytes);
        return m_folder.File16(name);
    }
    CSqlDataContainer* Get() { return &m_container; }

private:
    const CTempFolder& m_folder;
    CSqlDataContainer m_container;
};

}  // namespace handcatalog
