#pragma once
// Catalog objects: every sysobjects / sysschobjs row becomes one of these.
#include <cstdint>
#include <optional>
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
    // A column's own constraint (a default, a column check): the column's id in its table.
    int32_t GetParentColumn() const { return m_nParentColumn; }
    // When the object was made, in its catalog's own datetime form (days, then 1/300 s ticks, as
    // one number that grows with time); 0 when not known.
    int64_t GetCreated() const { return m_nCreated; }
    uint32_t GetId() const { return m_nId; }
    int32_t GetOwnerId() const { return m_nOwnerId; }
    uint64_t GetRowsetId() const { return m_nRowsetId; }

    // First object from this node onward (following next) with the id, else null.
    CSqlObject* Search(uint32_t id);

    // The status word of the object's catalog row, as stored (its bits differ by version).
    uint32_t GetObjStatus() const { return m_nObjStatus; }
    // Shipped with the server or its tools rather than made by the user.
    bool IsShipped() const { return m_bShipped; }
    // The server named the constraint itself (PK__jobs__117F9D94 and the like).
    bool IsSystemNamed() const { return m_bSystemNamed; }
    // The QUOTED_IDENTIFIER and ANSI_NULLS settings a module was created under; a module's
    // text is only valid under them. Empty for objects that keep no such settings.
    std::optional<bool> GetQuotedIdentifier() const { return m_bQuotedIdentifier; }
    std::optional<bool> GetAnsiNulls() const { return m_bAnsiNulls; }

    void SetName(const std::u16string& name) { m_strName = name; }
    void SetId(uint32_t id) { m_nId = id; }
    void SetObjType(const std::u16string& type) { m_strType = type; }
    void SetOwnerId(int32_t ownerId) { m_nOwnerId = ownerId; }
    void SetParentObj(uint32_t parent) { m_nParentObj = parent; }
    void SetParentColumn(int32_t column) { m_nParentColumn = column; }
    void SetCreated(int64_t created) { m_nCreated = created; }
    void SetOwnerName(const std::u16string& owner) { m_strOwnerName = owner; }
    void SetRowsetId(uint64_t rowsetId) { m_nRowsetId = rowsetId; }
    void SetObjStatus(uint32_t status) { m_nObjStatus = status; }
    void SetShipped(bool shipped) { m_bShipped = shipped; }
    void SetSystemNamed(bool systemNamed) { m_bSystemNamed = systemNamed; }
    void SetModuleOptions(bool quotedIdentifier, bool ansiNulls) {
        m_bQuotedIdentifier = quotedIdentifier;
        m_bAnsiNulls = ansiNulls;
    }

    CSqlObject* m_pNext = nullptr;

private:
    std::u16string m_strName;
    uint32_t m_nId = 0;
    std::u16string m_strType;
    int32_t m_nOwnerId = 0;
    uint32_t m_nParentObj = 0;
    int32_t m_nParentColumn = 0;
    int64_t m_nCreated = 0;
    std::u16string m_strOwnerName;
    uint64_t m_nRowsetId = 0;
    uint32_t m_nObjStatus = 0;
    bool m_bShipped = false;
    bool m_bSystemNamed = false;
    std::optional<bool> m_bQuotedIdentifier;
    std::optional<bool> m_bAnsiNulls;
};

// Every server of 2000 to 2019 gives its system tables ids below 100 (sysobjects 1 ... 98 in
// the newest files) and user objects far larger ones; a catalog row of such an id whose own
// object row is lost belongs to a system table, never to a table of the user's.
constexpr uint32_t kLastSystemObjectId = 99;
inline bool IsSystemObjectId(uint32_t id) { return id != 0 && id <= kLastSystemObjectId; }

// Views, procedures, triggers and functions keep the QUOTED_IDENTIFIER and ANSI_NULLS settings
// they were created under; no other object type does.
inline bool KeepsModuleOptions(const std::u16string& type) {
    return type == u"V " || type == u"P " || type == u"TR" || type == u"FN" || type == u"IF" || type == u"TF";
}

// First object from start onward whose rowset id equals the argument, else null.
CSqlObject* SearchRowset(CSqlObject* start, uint64_t rowsetId);

// A primary-key or foreign-key constraint. For a foreign key, the foreign-key fields name the
// referencing table and its columns, the primary-key fields the referenced table and its key
// columns, in key order.
class FERROXU_API CSqlObjectKeys : public CSqlObject {
public:
    // What a change of the referenced key does to the referencing rows.
    enum class EAction : int8_t { kNoAction = 0, kCascade = 1, kSetNull = 2, kSetDefault = 3 };

    uint32_t GetObjIdFKey() const { return m_nObjIdFKey; }
    uint32_t GetObjIdPKey() const { return m_nObjIdPKey; }
    std::vector<uint32_t>& GetFKeyColId() { return m_FKeyColIds; }
    std::vector<uint32_t>& GetPKeyColId() { return m_PKeyColIds; }
    const std::vector<uint32_t>& GetFKeyColId() const { return m_FKeyColIds; }
    const std::vector<uint32_t>& GetPKeyColId() const { return m_PKeyColIds; }

    void SetObjIdFKey(uint32_t id) { m_nObjIdFKey = id; }
    void SetObjIdPKey(uint32_t id) { m_nObjIdPKey = id; }

    // Index id of the referenced table's primary key or unique constraint (0 unknown).
    int32_t GetKeyIndexId() const { return m_nKeyIndexId; }
    // Created or re-enabled WITH NOCHECK: the server has not checked the existing rows.
    bool IsNotTrusted() const { return m_bNotTrusted; }
    bool IsDisabled() const { return m_bDisabled; }
    // Empty where the catalog does not keep the fact.
    std::optional<bool> GetNotForReplication() const { return m_bNotForReplication; }
    std::optional<EAction> GetDeleteAction() const { return m_eDeleteAction; }
    std::optional<EAction> GetUpdateAction() const { return m_eUpdateAction; }

    void SetKeyIndexId(int32_t id) { m_nKeyIndexId = id; }
    void SetNotTrusted(bool notTrusted) { m_bNotTrusted = notTrusted; }
    void SetDisabled(bool disabled) { m_bDisabled = disabled; }
    void SetNotForReplication(bool notForReplication) { m_bNotForReplication = notForReplication; }
    void SetActions(EAction onDelete, EAction onUpdate) {
        m_eDeleteAction = onDelete;
        m_eUpdateAction = onUpdate;
    }

private:
    uint32_t m_nObjIdFKey = 0;
    uint32_t m_nObjIdPKey = 0;
    int32_t m_nKeyIndexId = 0;
    bool m_bNotTrusted = false;
    bool m_bDisabled = false;
    std::optional<bool> m_bNotForReplication;
    std::optional<EAction> m_eDeleteAction;
    std::optional<EAction> m_eUpdateAction;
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
