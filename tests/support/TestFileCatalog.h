#pragma once
// The file catalog of a test database of several files, as a server keeps it (the field
// places are the engine's, engine/catalog/FileCatalogFormat.h): sysfiles1 (object 8) with
// every file in 2000 and the primary and log file later; sysfilegroups (object 96) of 2000;
// sysdbfiles (76, 2005) or sysprufiles (24, 2008 and later) with every file; and the names of
// the filegroups, partition schemes and functions in sysclsobjs.
#include <cstdint>
#include <string>
#include <vector>

#include "TestCatalog2000.h"
#include "TestDatabase.h"

namespace testdb {

const std::vector<STSysColumn>& SysFiles1Layout();
const std::vector<STSysColumn>& SysFileGroupsLayout();
// sysdbfiles (2005) and sysprufiles (2008 and later) share their first fields.
const std::vector<STSysColumn>& SysFileListLayout(bool is2008);

constexpr uint32_t kSysFileGroupsId = 96;

// The logical name and the physical name a file had on the server (a Windows path ending in
// its file name).
std::string LogicalName(const CTestDatabase& db, const STTestFile& file);
std::string PhysicalName(const CTestDatabase& db, const STTestFile& file);
std::string LogPhysicalName(const CTestDatabase& db);

// sysfiles1 rows: every file (2000) or the primary and the log file (later versions).
std::vector<Bytes> SysFiles1Rows(const CTestDatabase& db, bool everyFile);
std::vector<Bytes> SysFileGroupsRows(const CTestDatabase& db);
std::vector<Bytes> FileListRows(const CTestDatabase& db, bool is2008);

// The filegroups a database has: PRIMARY (1) and one per secondary file.
struct STTestFileGroup {
    uint16_t nId;
    std::string strName;
};
std::vector<STTestFileGroup> FileGroups(const CTestDatabase& db);
uint16_t FileGroupId(const CTestDatabase& db, const std::string& name);

// Data space ids a server gives partition schemes and partition functions (the first ones).
constexpr int32_t kFirstPartitionSchemeId = 65601;
constexpr int32_t kFirstPartitionFunctionId = 65536;

}  // namespace testdb
