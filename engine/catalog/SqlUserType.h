#pragma once
// A user-defined data type, mirroring a systypes row.
#include <cstdint>
#include <string>

#include "platform/FerroxExport.h"

class FERROXU_API CSqlUserType {
public:
    CSqlUserType() = default;
    virtual ~CSqlUserType() = default;
    CSqlUserType(const CSqlUserType&) = delete;
    CSqlUserType& operator=(const CSqlUserType&) = delete;

    std::u16string GetTypeName() const { return m_strTypeName; }
    std::u16string GetName() const { return m_strTypeName; }
    std::u16string GetOwnerName() const { return m_strOwnerName; }
    uint8_t GetDataType() const { return m_nDataType; }
    uint8_t GetStatus() const { return m_nStatus; }
    uint8_t GetPrecision() const { return m_nPrecision; }
    uint8_t GetScale() const { return m_nScale; }
    int32_t GetUserDataType() const { return m_nUserDataType; }
    int32_t GetTypeDefId() const { return m_nTypeDefId; }
    int32_t GetTypeRuleId() const { return m_nTypeRuleId; }
    int32_t GetCollationId() const { return m_nCollationId; }
    // A table type (2008 and later): the id of the table-type object whose columns and keys
    // define it; 0 for every other type, or when the link is lost.
    uint32_t GetTableObjectId() const { return m_nTableObjectId; }
    void SetTableObjectId(uint32_t id) { m_nTableObjectId = id; }
    int16_t GetLength() const { return m_nLength; }
    int32_t GetOwnerId() const { return m_nOwnerId; }
    int16_t GetReserved() const { return m_nReserved; }

    // Compares against the argument sign-extended to 32 bits.
    CSqlUserType* Search(int16_t userType) {
        for (CSqlUserType* p = this; p; p = p->m_pNext)
            if (p->m_nUserDataType == static_cast<int32_t>(userType)) return p;
        return nullptr;
    }

    void SetTypeName(const std::u16string& name) { m_strTypeName = name; }
    void SetDataType(uint8_t type) { m_nDataType = type; }
    void SetStatus(uint8_t status) { m_nStatus = status; }
    void SetUserDataType(int32_t type) { m_nUserDataType = type; }
    void SetLength(int16_t length) { m_nLength = length; }
    void SetPrecision(uint8_t precision) { m_nPrecision = precision; }
    void SetScale(uint8_t scale) { m_nScale = scale; }
    void SetTypeDefId(int32_t id) { m_nTypeDefId = id; }
    void SetTypeRuleId(int32_t id) { m_nTypeRuleId = id; }
    void SetOwnerId(int32_t id) { m_nOwnerId = id; }
    void SetCollationId(int32_t id) { m_nCollationId = id; }
    void SetOwnerName(const std::u16string& name) { m_strOwnerName = name; }

    CSqlUserType* m_pNext = nullptr;

private:
    std::u16string m_strTypeName;
    uint8_t m_nDataType = 0;
    uint8_t m_nStatus = 0;
    int32_t m_nUserDataType = 0;
    int16_t m_nLength = 0;
    uint8_t m_nPrecision = 0;
    uint8_t m_nScale = 0;
    int32_t m_nTypeDefId = 0;
    int32_t m_nTypeRuleId = 0;
    int32_t m_nOwnerId = 0;
    int16_t m_nReserved = 0;
    int32_t m_nCollationId = 0;
    uint32_t m_nTableObjectId = 0;
    std::u16string m_strOwnerName;
};
