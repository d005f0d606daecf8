#pragma once
// Catalog objects: every sysobjects / sysschobjs row becomes one of these.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/FerroxExport.h"

class FERROXU_API CSqlObject {
public:
    CSqlObject() = default;
    virtual ~CSqlObject() = default;
    CSqlObject(const CSqlObject&) = delete;
    CSqlObject& operator=(const CSqlObject&) = delete;

    std::u16string GetName() const { return m_strName; }
    std::u16string GetObjType() const { return m_strType; }
    std::u16string GetOwnerName() const { return m_strOwnerName; }
    uint32_t GetParentObj() const { return m_nParentObj; }
    uint32_t GetId() const { return m_nId; }
    int32_t GetOwnerId() const { return m_nOwnerId; }
    uint64_t GetRowsetId() const { return m_nRowsetId; }

    // First object from this node onward (following next) with the id, else null.
    CSqlObject* Search(uint32_t id);

    void SetName(const std::u16string& name) { m_strName = name; }
    void SetId(uint32_t id) { m_nId = id; }
    void SetObjType(const std::u16string& type) { m_strType = type; }
    void SetOwnerId(int32_t ownerId) { m_nOwnerId = ownerId; }
    void SetParentObj(uint32_t parent) { m_nParentObj = parent; }
    void SetOwnerName(const std::u16string& owner) { m_strOwnerName = owner; }
    void SetRowsetId(uint64_t rowsetId) { m_nRowsetId = rowsetId; }

    CSqlObject* m_pNext = nullptr;

private:
    std::u16string m_strName;
    uint32_t m_nId = 0;
    std::u16string m_strType;
    int32_t m_nOwnerId = 0;
    uint32_t m_nParentObj = 0;
    std::u16string m_strOwnerName;
    uint64_t m_nRowsetId = 0;
};

// First object from start onward whose rowset id equals the argument, else null.
CSqlObject* SearchRowset(CSqlObject* start, uint64_t rowsetId);

// A primary-key or foreign-key constraint.
class FERROXU_API CSqlObjectKeys : public CSqlObject {
public:
    uint32_t GetObjIdFKey() const { return m_nObjIdFKey; }
    uint32_t GetObjIdPKey() const { return m_nObjIdPKey; }
    std::vector<uint32_t>& GetFKeyColId() { return m_FKeyColIds; }
    std::vector<uint32_t>& GetPKeyColId() { return m_PKeyColIds; }
    const std::vector<uint32_t>& GetFKeyColId() const { return m_FKeyColIds; }
    const std::vector<uint32_t>& GetPKeyColId() const { return m_PKeyColIds; }

    void SetObjIdFKey(uint32_t id) { m_nObjIdFKey = id; }
    void SetObjIdPKey(uint32_t id) { m_nObjIdPKey = id; }

private:
    uint32_t m_nObjIdFKey = 0;
    uint32_t m_nObjIdPKey = 0;
    std::vector<uint32_t> m_FKeyColIds;
    std::vector<uint32_t> m_PKeyColIds;
};

// Every other object: views, procedures, functions, triggers, defaults, rules, checks.
class FERROXU_API CSqlObjectProps : public CSqlObject {
public:
    std::u16string GetValue() const { return m_strValue; }
    int16_t GetPropsStatus() const { return m_nPropsStatus; }

    void SetValue(const std::u16string& value) { m_strValue = value; }
    void AppendValue(const std::u16string& chunk) { m_strValue += chunk; }
    void SetPropsStatus(int16_t status) { m_nPropsStatus = status; }

private:
    std::u16string m_strValue;
    int16_t m_nPropsStatus = 0;
};
