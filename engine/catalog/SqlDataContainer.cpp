#include "catalog/SqlDataContainer.h"

#include <algorithm>

#include "catalog/SqlTable.h"
#include "platform/CodePages.h"
#include "platform/Collations.h"
#include "platform/TextCodec.h"

CSqlDataContainer::CSqlDataContainer()
    : m_pObjectList(new CSqlList<CSqlObject>), m_pUserTypeList(new CSqlList<CSqlUserType>) {}

void CSqlDataContainer::SetPageSource(std::shared_ptr<const ferrox::CPageSource> source) {
    m_pSourceBinding.reset();
    if (source) m_pSourceBinding = std::make_unique<ferrox::CPageSourceBinding>(m_strFilePath, std::move(source));
}

std::shared_ptr<const ferrox::CPageSource> CSqlDataContainer::GetPageSource() const {
    if (m_pSourceBinding && m_pSourceBinding->GetName() == m_strFilePath) return m_pSourceBinding->GetSource();
    return ferrox::OpenPageSource(m_strFilePath);
}

CSqlObject* CSqlDataContainer::FindObject(uint32_t id) const {
    return m_pObjectList && m_pObjectList->m_pHead ? m_pObjectList->m_pHead->Search(id) : nullptr;
}

void CSqlDataContainer::NoteCatalogTable(const CSqlTable& table, std::vector<std::string> fallbacks) {
    STCatalogTableDamage d;
    d.strName = ferrox::Utf16ToUtf8(table.GetName());
    for (size_t i = 0; i < table.GetPageList().GetSize(); ++i)
        if (!table.GetPageList().GetAt(i).IsNull()) ++d.nPagesListed;  // null marks where a page chain broke
    d.nPagesRead = table.GetPagesDecoded();
    d.nPagesUnreadable = table.GetPagesUnreadable();
    d.nPagesNotData = table.GetPagesNotData();
    d.nPagesForeign = table.GetPagesForeign();
    d.nPagesPastEnd = table.GetPagesPastEnd();
    d.nRowsDecoded = table.GetRecords();
    d.nRecordsRejected = table.GetRecordsRejected();
    d.nPagesPartlyDamaged = table.GetPagesPartlyDamaged();
    d.nRecordsHit = table.GetRecordsHit();
    d.objectsBesideLostRows = table.GetObjectsBesideLostRows();
    d.fallbacks = std::move(fallbacks);
    auto same = std::find_if(m_catalogDamage.begin(), m_catalogDamage.end(),
                             [&](const STCatalogTableDamage& e) { return e.strName == d.strName; });
    if (same != m_catalogDamage.end())
        *same = std::move(d);
    else
        m_catalogDamage.push_back(std::move(d));
}

void CSqlDataContainer::AddCatalogFallback(const std::string& tableName, std::string fallback) {
    auto same = std::find_if(m_catalogDamage.begin(), m_catalogDamage.end(),
                             [&](const STCatalogTableDamage& e) { return e.strName == tableName; });
    if (same == m_catalogDamage.end()) {
        m_catalogDamage.push_back({});
        same = m_catalogDamage.end() - 1;
        same->strName = tableName;
    }
    same->fallbacks.push_back(std::move(fallback));
}

void CSqlDataContainer::ClearRecovery(bool dropSource) {
    delete m_pObjectList;  // every table removes its record store file
    m_pObjectList = new CSqlList<CSqlObject>;
    delete m_pUserTypeList;
    m_pUserTypeList = new CSqlList<CSqlUserType>;
    m_schemaNames.clear();
    m_dataSpaces.clear();
    m_partitionFunctions.clear();
    m_guessedTextModules.clear();
    m_computedColumnIds.clear();
    m_catalogDamage.clear();
    m_strWorkFolderError.clear();
    m_nDefaultCollationId = 0;
    m_unknownSchemaIds.clear();
    m_bCatalog2000 = false;
    {
        std::lock_guard<std::mutex> lock(m_unknownCollationsMutex);
        m_unknownCollationIds.clear();
        m_inferredCollationIds.clear();
    }
    if (dropSource) m_pSourceBinding.reset();
}

CSqlDataContainer::~CSqlDataContainer() {
    m_pSourceBinding.reset();
    delete m_pObjectList;  // every table removes its record store file
    m_pObjectList = nullptr;
    delete m_pUserTypeList;
    m_pUserTypeList = nullptr;
}

// Ids the server gives its built-in schemas (2005 and later) and users (2000) in every
// database; a name is only taken from here when the catalog row itself is lost.
const char16_t* CSqlDataContainer::FixedSchemaName(int32_t id, bool is2000) {
    if (id == 1) return u"dbo";
    if (id == 2) return u"guest";
    if (is2000) return nullptr;
    if (id == 3) return u"INFORMATION_SCHEMA";
    if (id == 4) return u"sys";
    return nullptr;
}

std::u16string CSqlDataContainer::UnknownSchemaName(int32_t id) {
    return u"UnknownSchema_" + ferrox::Utf8ToUtf16(std::to_string(id));
}

std::u16string CSqlDataContainer::SchemaNameOf(int32_t id, bool is2000) {
    // Objects whose own catalog row is lost (placeholder tables) carry no owner at all.
    if (id == 0) return u"dbo";
    const auto found = m_schemaNames.find(id);
    if (found != m_schemaNames.end() && !found->second.empty()) return found->second;
    if (const char16_t* fixed = FixedSchemaName(id, is2000)) return fixed;
    if (std::find(m_unknownSchemaIds.begin(), m_unknownSchemaIds.end(), id) == m_unknownSchemaIds.end())
        m_unknownSchemaIds.push_back(id);
    return UnknownSchemaName(id);
}

void CSqlDataContainer::ResolveSchemaNames(bool is2000) {
    m_bCatalog2000 = is2000;
    m_unknownSchemaIds.clear();
    for (CSqlObject* o = m_pObjectList ? m_pObjectList->m_pHead : nullptr; o; o = o->m_pNext)
        o->SetOwnerName(SchemaNameOf(o->GetOwnerId(), is2000));
    for (CSqlUserType* t = m_pUserTypeList ? m_pUserTypeList->m_pHead : nullptr; t; t = t->m_pNext)
        t->SetOwnerName(SchemaNameOf(t->GetOwnerId(), is2000));
}

uint32_t CSqlDataContainer::GetDefaultCodePage() const {
    const auto collation = ferrox::DescribeCollation(m_nDefaultCollationId);
    return collation ? collation->nCodePage : 0;
}

std::u16string CSqlDataContainer::WidenDefaultText(const uint8_t* bytes, size_t size) const {
    const uint32_t codePage = GetDefaultCodePage();
    if (codePage == 0) return ferrox::CAnsiCodePage::Widen(bytes, size);
    return ferrox::WidenCodePage(codePage, bytes, size);
}

uint32_t CSqlDataContainer::CodePageOf(int32_t collationId) const {
    if (collationId == 0) return GetDefaultCodePage();
    const auto collation = ferrox::DescribeCollation(collationId);
    if (collation && collation->bUtf8Inferred) {
        std::lock_guard<std::mutex> lock(m_unknownCollationsMutex);
        if (std::find(m_inferredCollationIds.begin(), m_inferredCollationIds.end(), collationId) ==
            m_inferredCollationIds.end())
            m_inferredCollationIds.push_back(collationId);
    }
    if (collation && collation->nCodePage != 0) return collation->nCodePage;
    if (!collation) {
        std::lock_guard<std::mutex> lock(m_unknownCollationsMutex);
        if (std::find(m_unknownCollationIds.begin(), m_unknownCollationIds.end(), collationId) ==
            m_unknownCollationIds.end())
            m_unknownCollationIds.push_back(collationId);
    }
    return GetDefaultCodePage();
}

std::vector<int32_t> CSqlDataContainer::GetUnknownCollationIds() const {
    std::lock_guard<std::mutex> lock(m_unknownCollationsMutex);
    return m_unknownCollationIds;
}

std::vector<int32_t> CSqlDataContainer::GetInferredCollationIds() const {
    std::lock_guard<std::mutex> lock(m_unknownCollationsMutex);
    return m_inferredCollationIds;
}
