#pragma once
// One recovery: the database file path, the catalog objects and the user types.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/ProgressWindow.h"
#include "catalog/CatalogTableDamage.h"
#include "catalog/SqlList.h"
#include "catalog/SqlObject.h"
#include "catalog/SqlUserType.h"
#include "pages/PageSource.h"

class CSqlTable;

class FERROXU_API CSqlDataContainer {
public:
    CSqlDataContainer();
    virtual ~CSqlDataContainer();
    CSqlDataContainer(const CSqlDataContainer&) = delete;
    CSqlDataContainer& operator=(const CSqlDataContainer&) = delete;

    // The catalog object with the id, else null.
    CSqlObject* FindObject(uint32_t id) const;
    // Forgets what a recovery found (every object with its work files, the types, the names,
    // the notes), so that the file can be read again; what the caller set up stays. The source
    // that the recovery bound (the secondary files it found) goes too when dropSource is set.
    // A member a recovery fills is reset here.
    void ClearRecovery(bool dropSource);

    std::u16string m_strFilePath;
    // The database is read from this source instead of the lone data file at m_strFilePath (a
    // primary file with its secondary files, a backup): bound to that name for as long as the
    // container lives, so every reader that opens the name reads it. Set the path first.
    void SetPageSource(std::shared_ptr<const ferrox::CPageSource> source);
    // The source bound by SetPageSource, else the lone file at m_strFilePath opened anew
    // (nullptr when it cannot be opened).
    std::shared_ptr<const ferrox::CPageSource> GetPageSource() const;
    bool HasOwnPageSource() const { return m_pSourceBinding != nullptr; }
    // Secondary files (.ndf) the user named beside the primary file; the recovery finds the
    // others the primary file lists beside it.
    std::vector<std::u16string> m_secondaryFilePaths;
    CSqlList<CSqlObject>* m_pObjectList;
    CSqlList<CSqlUserType>* m_pUserTypeList;
    CProgressWindow* m_pProgressWnd = nullptr;
    CProgressWindow* m_pSaveProgressWnd = nullptr;
    std::u16string m_strDestinationFolder;

    // Schema (2005 and later) or owner (2000) names by id, as the catalog gives them.
    std::map<int32_t, std::u16string> m_schemaNames;
    // Where tables live: the filegroups by id (2000 groupid, later data space id) and, from
    // 2005 on, the partition schemes (data spaces too) with their partition function.
    struct STDataSpace {
        std::u16string strName;
        bool bPartitionScheme = false;
        int32_t nFunctionId = 0;
    };
    std::map<int32_t, STDataSpace> m_dataSpaces;
    std::map<int32_t, std::u16string> m_partitionFunctions;
    // Modules whose text did not say how it is stored (a lost or unreadable sysobjvalues
    // value): read as UTF-16 or 8-bit by the bytes themselves, which the report names.
    std::vector<uint32_t> m_guessedTextModules;
    // Per table id, the column ids sysobjvalues holds a computed column's definition of: such
    // columns take no place in the records, which a table that lost its column definitions
    // still needs to know to tell which place a column id names.
    std::map<uint32_t, std::vector<uint32_t>> m_computedColumnIds;
    // Per system table the catalog readers decoded, in the order they read them.
    std::vector<STCatalogTableDamage> m_catalogDamage;
    // Keeps what the decoder met on the system table's pages; a table read again (another
    // reader tried) replaces its earlier entry.
    void NoteCatalogTable(const CSqlTable& table, std::vector<std::string> fallbacks);
    // One more thing a system table's lost rows cost, named under that table.
    void AddCatalogFallback(const std::string& tableName, std::string fallback);
    // Empty unless a work file of the last run could not be created or written: the rows are
    // then not all in the record stores. Names the work folder and the system's reason.
    std::string m_strWorkFolderError;
    // The database's default collation (boot page); 0 when it could not be read.
    int32_t m_nDefaultCollationId = 0;
    // The boot page's dbi_version: the format of the server that last wrote the file; 0 when
    // the boot page could not be read.
    uint16_t m_nDbiVersion = 0;
    // Its code page; 0 when the collation is not known (the ANSI code page stands in then).
    uint32_t GetDefaultCodePage() const;
    // The code page 8-bit text of a column with the collation is kept in: the collation's own,
    // else (an id the collation table does not know, or 0) the default collation's, else 0 for
    // the configured ANSI code page. Unknown ids are kept for the report.
    uint32_t CodePageOf(int32_t collationId) const;
    std::vector<int32_t> GetUnknownCollationIds() const;
    // _UTF8 collations met (their flag's bit is inferred: Collations.h), for the report.
    std::vector<int32_t> GetInferredCollationIds() const;
    // 8-bit text of the catalog (module texts) in the default collation's code page.
    std::u16string WidenDefaultText(const uint8_t* bytes, size_t size) const;

    // Gives every object and user type the name of its schema. An id the catalog names no
    // schema for takes the server's fixed name where it has one (dbo, guest, sys ...), else a
    // placeholder that says it is unknown; those ids are listed in GetUnknownSchemaIds.
    void ResolveSchemaNames(bool is2000);
    const std::vector<int32_t>& GetUnknownSchemaIds() const { return m_unknownSchemaIds; }
    // True once a SQL Server 2000 catalog was read: owners are users there, and user types
    // are made with sp_addtype.
    bool IsCatalog2000() const { return m_bCatalog2000; }
    // "UnknownSchema_5": the name objects of a lost schema row are scripted under.
    static std::u16string UnknownSchemaName(int32_t id);
    // The name every database gives the built-in schema (or, in 2000, user) of the id; null for
    // any other id.
    static const char16_t* FixedSchemaName(int32_t id, bool is2000);

private:
    std::unique_ptr<ferrox::CPageSourceBinding> m_pSourceBinding;
    std::u16string SchemaNameOf(int32_t id, bool is2000);
    std::vector<int32_t> m_unknownSchemaIds;
    bool m_bCatalog2000 = false;
    mutable std::mutex m_unknownCollationsMutex;
    mutable std::vector<int32_t> m_unknownCollationIds;
    mutable std::vector<int32_t> m_inferredCollationIds;
};
