#pragma once
// One column of a table, mirroring a syscolumns row (2000) or its 2005 counterparts.
#include <cstdint>
#include <string>

#include "catalog/ColumnTraits.h"
#include "platform/FerroxExport.h"

struct STColumnIdentity {
    int32_t bIsIdentity = 0;  // the flag fills the first 32-bit slot
    // Seed and increment in decimal, as values of the column's type: a numeric(38,0) identity
    // may need all 38 digits, which no machine integer holds. Empty when not an identity.
    std::u16string strSeed;
    std::u16string strIncrement;
    // The catalog marks an identity whose seed and increment do not read: "1" stands in.
    bool bValuesLost = false;
};

class FERROXU_API CSqlColumn {
public:
    CSqlColumn() = default;
    virtual ~CSqlColumn() = default;
    CSqlColumn(const CSqlColumn&) = delete;
    CSqlColumn& operator=(const CSqlColumn&) = delete;

    std::u16string GetColName() const { return m_strName; }
    std::u16string GetName() const { return m_strName; }
    std::u16string GetAutoVal() const { return m_strAutoVal; }
    std::u16string GetIndexName() const { return m_strIndexName; }
    std::u16string GetDescriptionName() const { return m_strDescriptionName; }
    std::u16string GetDescriptionValue() const { return m_strDescriptionValue; }
    uint32_t GetColObjId() const { return m_nColObjId; }
    uint32_t GetColId() const { return m_nColId; }
    uint32_t GetColDefId() const { return m_nColDefId; }
    uint32_t GetColRuleId() const { return m_nColRuleId; }
    uint8_t GetDataType() const { return m_nDataType; }
    uint8_t GetTypeState() const { return m_nTypeState; }
    uint8_t GetBitPos() const { return m_nBitPos; }
    uint8_t GetReserved() const { return m_nReserved; }
    uint8_t GetPrecision() const { return m_nPrecision; }
    uint8_t GetScale() const { return m_nScale; }
    uint8_t GetIndexFillFactor() const { return m_nIndexFillFactor; }
    int16_t GetUserDataType() const { return m_nUserDataType; }
    int16_t GetLength() const { return m_nLength; }
    int16_t GetXOffset() const { return m_nXOffset; }
    int16_t GetColStat() const { return m_nColStat; }
    // A computed column: rows hold no value for it unless it is persisted, and the server
    // computes it on replay from its definition, e.g. "(isnull([a]*[b],(0)))".
    bool IsComputed() const { return m_bComputed; }
    std::u16string GetComputedText() const { return m_strComputedText; }
    void SetComputed(bool computed) { m_bComputed = computed; }
    void SetComputedText(const std::u16string& text) { m_strComputedText = text; }
    // A sparse column (2008 and later): its values lie in the row's sparse vector, not in a
    // place of their own. A column set is the xml view of the table's sparse columns: no
    // record holds a value for it.
    bool IsSparse() const { return m_bSparse; }
    bool IsColumnSet() const { return m_bColumnSet; }
    void SetSparse(bool sparse) { m_bSparse = sparse; }
    void SetColumnSet(bool columnSet) { m_bColumnSet = columnSet; }
    // 2016 and later: how the server generates the column, whether it is hidden, its part in a
    // graph table (ColumnTraits.h).
    const ferrox::STColumnTraits& GetTraits() const { return m_traits; }
    void SetTraits(const ferrox::STColumnTraits& traits) { m_traits = traits; }
    int16_t GetNumber() const { return m_nNumber; }
    int16_t GetColOrder() const { return m_nColOrder; }
    int16_t GetOffset() const { return m_nOffset; }
    int16_t GetIndexId() const { return m_nIndexId; }
    int16_t GetIndexOrder() const { return m_nIndexOrder; }
    int32_t GetCollationId() const { return m_nCollationId; }
    int32_t GetLanguage() const { return m_nLanguage; }
    int32_t GetIndexStatus() const { return m_nIndexStatus; }
    STColumnIdentity GetColumnIdentity() const { return m_identity; }
    // SQL Server 2005: the column's id in its table's rowset (0 when unknown). The col order
    // then holds the null-bitmap position, which differs once a column has been dropped.
    int32_t GetPhysicalColId() const { return m_nPhysicalColId; }

    // First column from this node onward whose col id equals the argument, else null.
    CSqlColumn* Search(uint32_t colId);

    void SetColName(const std::u16string& name) { m_strName = name; }
    void SetColObjId(uint32_t id) { m_nColObjId = id; }
    void SetDataType(uint8_t type) { m_nDataType = type; }
    void SetTypeState(uint8_t state) { m_nTypeState = state; }
    void SetUserDataType(int16_t type) { m_nUserDataType = type; }
    void SetLength(int16_t length) { m_nLength = length; }
    void SetPrecision(uint8_t precision) { m_nPrecision = precision; }
    void SetScale(uint8_t scale) { m_nScale = scale; }
    void SetColId(uint32_t colId) { m_nColId = colId; }
    void SetXOffset(int16_t xoffset) { m_nXOffset = xoffset; }
    void SetBitPos(uint8_t bitPos) { m_nBitPos = bitPos; }
    void SetColDefId(uint32_t id) { m_nColDefId = id; }
    void SetColRuleId(uint32_t id) { m_nColRuleId = id; }
    void SetColOrder(int16_t order) { m_nColOrder = order; }
    void SetColumnIdentity(const STColumnIdentity& identity) { m_identity = identity; }
    void SetColumnIdentity(bool isIdentity, int64_t seed, int64_t increment) {
        m_identity = STColumnIdentity{};
        m_identity.bIsIdentity = isIdentity ? 1 : 0;
        if (!isIdentity) return;
        const std::string seedText = std::to_string(seed), incrementText = std::to_string(increment);
        m_identity.strSeed.assign(seedText.begin(), seedText.end());
        m_identity.strIncrement.assign(incrementText.begin(), incrementText.end());
    }
    void SetIndexId(int16_t id) { m_nIndexId = id; }
    void SetIndexName(const std::u16string& name) { m_strIndexName = name; }
    void SetIndexFillFactor(uint8_t fill) { m_nIndexFillFactor = fill; }
    void SetIndexStatus(int32_t status) { m_nIndexStatus = status; }
    void SetIndexOrder(int16_t order) { m_nIndexOrder = order; }
    void SetPhysicalColId(int32_t id) { m_nPhysicalColId = id; }
    // The catalog's collation id: its code page is the one the column's 8-bit values are in.
    void SetCollationId(int32_t id) { m_nCollationId = id; }

    CSqlColumn* m_pNext = nullptr;

private:
    std::u16string m_strName;
    uint32_t m_nColObjId = 0;
    uint8_t m_nDataType = 0;
    uint8_t m_nTypeState = 0;
    int16_t m_nUserDataType = 0;
    int16_t m_nLength = 0;
    uint8_t m_nPrecision = 0;
    uint8_t m_nScale = 0;
    uint32_t m_nColId = 0;
    int16_t m_nXOffset = 0;
    uint8_t m_nBitPos = 0;
    uint8_t m_nReserved = 0;
    int16_t m_nColStat = 0;
    bool m_bComputed = false;
    bool m_bSparse = false;
    bool m_bColumnSet = false;
    std::u16string m_strComputedText;
    uint32_t m_nColDefId = 0;
    uint32_t m_nColRuleId = 0;
    int16_t m_nNumber = 0;
    int16_t m_nColOrder = 0;
    std::u16string m_strAutoVal;
    int16_t m_nOffset = 0;
    int32_t m_nCollationId = 0;
    int32_t m_nLanguage = 0;
    STColumnIdentity m_identity;
    int16_t m_nIndexId = 0;
    std::u16string m_strIndexName;
    uint8_t m_nIndexFillFactor = 0;
    std::u16string m_strDescriptionName;
    std::u16string m_strDescriptionValue;
    int32_t m_nIndexStatus = 0;
    int16_t m_nIndexOrder = 0;
    int32_t m_nPhysicalColId = 0;
    ferrox::STColumnTraits m_traits;
};
