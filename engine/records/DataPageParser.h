#pragma once
// Decodes the data pages of one table into its record store file, long values included.
#include <cstdint>
#include <string>
#include <vector>

#include "catalog/SqlTable.h"

class CFile64;
class CRecordStoreWriter;

class CDataPageParser {
public:
    CDataPageParser() = default;
    virtual ~CDataPageParser() = default;

    // True when the page list was walked to its end. Sets the table's record count and adds
    // to the records counter for user tables.
    bool ParseDataPages(CSqlTable* table, const std::u16string& filePath);

    // Long values are followed at most this deep: a damaged link that leads back into the
    // node being read ends there instead of exhausting the stack.
    static constexpr int kMaxLobDepth = 64;

private:
    struct STRecordContext;
    bool DecodeRecord(STRecordContext& ctx, const uint8_t* page, uint16_t offset);
    // Result as the length word of an entry: 0 nothing, n bytes in value, or bit 15 set and
    // value holding a side file path (UTF-16LE bytes).
    uint16_t ReadLobValue(STRecordContext& ctx, const uint8_t* pointer, std::vector<uint8_t>& value);
    uint16_t ReadLobNode(STRecordContext& ctx, uint32_t page, uint16_t slot, std::vector<uint8_t>& value,
                         std::vector<uint64_t>& path);
    bool AppendLinkedValue(STRecordContext& ctx, const uint8_t* pointer, FILE* side, std::vector<uint64_t>& path);
    bool CreateSideFile(STRecordContext& ctx, std::u16string& path, FILE** file);
    uint16_t BuildOffRowValue(STRecordContext& ctx, const uint8_t* value, uint32_t length,
                              std::vector<uint8_t>& out);

    int16_t m_nPageSize = 8192;
};
