#pragma once
// The deleted rows of a recovery as tables of their own: for each table the engine found
// deleted rows of, a table NAME_deleted with its columns (all NULL-able, no identity, no
// default, no key) and a last column recovered_from varchar(40) that says where each row was
// found. Its rows are the table's store of deleted rows, read as any table's record store.
#include <memory>
#include <string>
#include <vector>

#include "catalog/SqlTable.h"

class CSqlDataContainer;

class CDeletedRowsTable : public CSqlTable {
public:
    // Filed under its source: the data file keeps the source table's name (TABLE.bcp in the
    // folder of deleted rows) while scripts name the table NAME_deleted.
    CDeletedRowsTable(const CSqlTable& source, bool filedUnderSource);
    // The record store belongs to the source table, which removes it.
    ~CDeletedRowsTable() override { m_strRecordStorePath.clear(); }

    const CSqlTable& GetSource() const { return m_source; }
    bool IsFiledUnderSource() const { return m_bFiledUnderSource; }

    static constexpr char16_t kSourceColumn[] = u"recovered_from";
    static constexpr char16_t kNameSuffix[] = u"_deleted";

private:
    const CSqlTable& m_source;
    bool m_bFiledUnderSource;
};

// The tables of deleted rows, in object list order; empty when none was found.
std::vector<std::unique_ptr<CDeletedRowsTable>> BuildDeletedRowsTables(const CSqlDataContainer& container,
                                                                       bool filedUnderSource);
bool HasDeletedRows(const CSqlDataContainer& container);
// Whether the outputs carry the deleted rows the recovery found (they do unless told not to:
// the desktop program's Save view says).
void SetDeletedRowsExported(bool exported);
bool AreDeletedRowsExported();

// While it lives, the container's object list ends with its tables of deleted rows, so the
// SQLite and CSV outputs write them beside the others.
class CDeletedRowsInContainer {
public:
    explicit CDeletedRowsInContainer(CSqlDataContainer* container);
    ~CDeletedRowsInContainer();
    CDeletedRowsInContainer(const CDeletedRowsInContainer&) = delete;
    CDeletedRowsInContainer& operator=(const CDeletedRowsInContainer&) = delete;

private:
    CSqlDataContainer* m_pContainer;
    std::vector<std::unique_ptr<CDeletedRowsTable>> m_tables;
    CSqlObject* m_pOldTail = nullptr;
};

// The folder's name inside the output folder.
inline constexpr char16_t kDeletedRowsFolder[] = u"Deleted rows";

// Writes outputFolder/Deleted rows: Schema.sql, one data file per table, commit.bat and
// commit.sh (which create the tables and load them, nothing else) and Report.txt (the rows
// per table and source). True when there was nothing to write. False, with the file and the
// system's reason in *error, when a file could not be written or the saving was stopped.
bool WriteDeletedRowsFolder(CSqlDataContainer* container, const std::u16string& outputFolder, std::string* error);

// "Orders: 5 deleted rows (2 ghost records, 3 freed slots, 0 from freed pages)", one line per
// table that has some, for the reports.
std::vector<std::string> DescribeDeletedRows(const CSqlDataContainer& container);
