#pragma once
// The catalog of a SQL Server 2008-or-later test database: the 2005 catalog of
// TestCatalog2005.h with the changes those servers made (checked against the 655, 661 and 852
// files of the real-data folder):
// - sysrscols (object 3) takes the place of sysrowsetcolumns and syshobtcolumns: one row per
//   physical column of every rowset, with the column id, the physical id, the type in ti, the
//   leaf offset, null bit and bit position in the low halves of offset, nullbit and bitpos (the
//   index-row values in the high halves); 2008 and 2008 R2 rows carry dbfragid after bitpos,
//   2012 to 2019 rows end there, and 2022 rows carry ordlock there (its fourteenth column,
//   syscolpars of the 957 backups; the rows end at 58);
// - sysrowsets rows grow by cmprlevel (0 none, 1 row, 2 page compression), fillfact, maxnullbit,
//   maxleaf, maxint, minleaf, minint and one more int (dbfragid, later scope_id).
// A compressed table's pages hold CD records (TestCompressed.h); sysallocunits keeps its 2005
// rows (no dbfragid), on purpose.
//
//   CTestDatabase db(k2005);
//   db.SetDbiVersion(655);
//   auto writer = std::make_unique<CCatalogWriter2008>();
//   writer->Compressed("Archive", kPageCompressionLevel);
//   db.SetCatalogWriter(std::move(writer));
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "TestCatalog2005.h"

namespace testdb {

constexpr uint32_t kSysRsColsId = 3;

// sysrowsets.cmprlevel.
constexpr uint8_t kRowCompressionLevel = 1;
constexpr uint8_t kPageCompressionLevel = 2;

// The 2008 types; time, datetime2 and datetimeoffset with 7 fractional digits.
inline constexpr STTestType kDate{40, 40, 3, 10, 0};
inline constexpr STTestType kTime7{41, 41, 5, 16, 7};
inline constexpr STTestType kDateTime2_7{42, 42, 8, 27, 7};
inline constexpr STTestType kDateTimeOffset7{43, 43, 10, 34, 7};
inline constexpr STTestType kHierarchyId{240, 128, 892, 0, 0};

// sysrscols rows of 2008 and 2008 R2 (with dbfragid), of 2012 to 2019 (without) and of 2022 and
// later (with ordlock).
const std::vector<STSysColumn>& SysRsColsLayout(uint16_t dbiVersion);
const std::vector<STSysColumn>& SysRowsets2008Layout();

// Makes the database a file of the version (655 and later) with the 2008 catalog writer.
void UseCatalog2008(CTestDatabase& db, uint16_t dbiVersion);

class CCatalogWriter2008 : public CCatalogWriter2005 {
public:
    void AssignStorage(CTestDatabase& db) override;
    // Before Build: the table's data rowset is stored with this compression level (the same
    // as CTestTable::Compression).
    CCatalogWriter2008& Compressed(const std::string& table, uint8_t level);

protected:
    std::vector<STTableWriter> Tables() override;

    std::vector<Bytes> Rowsets2008Rows(CTestDatabase& db);
    std::vector<Bytes> RsColsRows(CTestDatabase& db);

private:
    std::map<std::string, uint8_t> m_compression;
    uint16_t m_nDbiVersion = 655;
};

}  // namespace testdb
