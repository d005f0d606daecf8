#pragma once
// Rebuilds the catalog of a file written by SQL Server 2008 or later (2008 R2, 2012 ... 2019).
// The catalog is the 2005 one with two changes the reader follows: one system table, sysrscols,
// describes the columns of every rowset where 2005 had two, and sysrowsets carries each
// rowset's compression level. Everything else is read by the 2005 readers and builders.
#include "catalog2005/SqlTableParser2005.h"

class CSqlTableParser2008 : public CSqlTableParser2005 {
public:
    CSqlTableParser2008() = default;
    ~CSqlTableParser2008() override = default;

    // sysrowsets with its 2008 layout; a compressed rowset flags its table.
    bool LoadSysRowsets(CSqlDataContainer* container) override;
    // Reads sysrscols in the place of sysrowsetcolumns.
    bool LoadSysRowsetColumns(CSqlDataContainer* container) override;
    // Nothing left to read: sysrscols gave the leaf placement too. Always true.
    bool LoadSysHobtColumns(CSqlDataContainer* container) override;
    bool HasTypes2008() const override { return true; }

    // Physical column id, null bit, leaf offset and bit position of every column of a data
    // rowset. A decimal column stored among the variable-length columns marks the table's
    // vardecimal storage. True at the end of the record store file, false when stopped or
    // when the file cannot be opened.
    bool BuildRsCols(CSqlDataContainer* container, CSqlTable* table);
};
