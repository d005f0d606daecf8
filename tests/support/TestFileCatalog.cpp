#include "TestFileCatalog.h"

#include "catalog/FileCatalogFormat.h"
#include "platform/TextCodec.h"

namespace testdb {

using namespace ferrox;

namespace {

// Column xtypes: int, smallint, tinyint, nchar, nvarchar.
constexpr uint8_t kInt = 56, kSmallInt = 52, kTinyInt = 48, kNChar = 239, kNVarChar = 231;

const std::vector<STSysColumn> g_sysFiles1 = {
    {"status", kInt, kInt, 4, filecatalog::kF1Status},
    {"fileid", kSmallInt, kSmallInt, 2, filecatalog::kF1FileId},
    {"name", kNChar, kNChar, 2 * filecatalog::kF1NameChars, filecatalog::kF1Name},
    {"filename", kNChar, kNChar, 2 * filecatalog::kF1FileNameChars, filecatalog::kF1FileName},
};
const std::vector<STSysColumn> g_sysFileGroups = {
    {"groupid", kSmallInt, kSmallInt, 2, 4}, {"allocpolicy", kSmallInt, kSmallInt, 2, 6},
    {"status", kInt, kInt, 4, 8},            {"groupname", kNVarChar, 256, 256, -1},
};
// 2005 sysdbfiles: dbfragid, fileid, grpid, status, size, maxsize, growth, then the names.
const std::vector<STSysColumn> g_sysDbFiles = {
    {"dbfragid", kInt, kInt, 4, 4},  {"fileid", kInt, kInt, 4, filecatalog::kPfFileId},
    {"grpid", kInt, kInt, 4, filecatalog::kPfGroupId}, {"status", kInt, kInt, 4, filecatalog::kPfStatus},
    {"size", kInt, kInt, 4, 20},     {"maxsize", kInt, kInt, 4, 24}, {"growth", kInt, kInt, 4, 28},
    {"lname", kNVarChar, 256, 256, -1}, {"pname", kNVarChar, 520, 520, -2},
};
// 2008 sysprufiles: the file's type (1 a log) and state bytes come before its size.
const std::vector<STSysColumn> g_sysPruFiles = {
    {"dbfragid", kInt, kInt, 4, 4},  {"fileid", kInt, kInt, 4, filecatalog::kPfFileId},
    {"grpid", kInt, kInt, 4, filecatalog::kPfGroupId}, {"status", kInt, kInt, 4, filecatalog::kPfStatus},
    {"filetype", kTinyInt, kTinyInt, 1, 20}, {"filestate", kTinyInt, kTinyInt, 1, 21},
    {"size", kInt, kInt, 4, 22},     {"maxsize", kInt, kInt, 4, 26}, {"growth", kInt, kInt, 4, 30},
    {"lname", kNVarChar, 256, 256, -1}, {"pname", kNVarChar, 520, 520, -2},
};

// Status of the rows on real files: 2 a disk data file (3 the primary of 2000), 0x42 a log.
constexpr int64_t kDataFileStatus = 0x2;
constexpr int64_t kLogFileStatus = 0x42;
constexpr int64_t kListDataStatus = 0x200;
constexpr int64_t kListLogStatus = 0x220;
constexpr int32_t kLogFileId = 2;
constexpr int64_t kUnlimited = -1;
constexpr int64_t kGrowth = 128;

Bytes PaddedName(const std::string& utf8, uint32_t chars) {
    std::u16string text = Utf8ToUtf16(utf8);
    text.resize(chars, u' ');
    return Utf16Bytes(text);
}

}  // namespace

std::string LogicalName(const CTestDatabase& db, const STTestFile& file) {
    const std::string name = Utf16ToUtf8(db.GetName());
    return file.nId == 1 ? name : name + "_" + file.strFileGroup;
}

const std::vector<STSysColumn>& SysFiles1Layout() { return g_sysFiles1; }
const std::vector<STSysColumn>& SysFileGroupsLayout() { return g_sysFileGroups; }
const std::vector<STSysColumn>& SysFileListLayout(bool is2008) { return is2008 ? g_sysPruFiles : g_sysDbFiles; }

std::string PhysicalName(const CTestDatabase& db, const STTestFile& file) {
    const std::string name = file.nId == 1 ? Utf16ToUtf8(db.GetName()) + ".mdf" : file.strFileName;
    return "D:\\Data\\" + name;
}

std::string LogPhysicalName(const CTestDatabase& db) { return "D:\\Data\\" + Utf16ToUtf8(db.GetName()) + "_log.ldf"; }

std::vector<Bytes> SysFiles1Rows(const CTestDatabase& db, bool everyFile) {
    std::vector<Bytes> rows;
    auto add = [&](int64_t status, int32_t id, const std::string& name, const std::string& physical) {
        CSysRecord r(g_sysFiles1, static_cast<uint16_t>(g_sysFiles1.size()));
        r.SetInt("status", status).SetInt("fileid", id);
        r.SetBytes("name", PaddedName(name, filecatalog::kF1NameChars));
        r.SetBytes("filename", PaddedName(physical, filecatalog::kF1FileNameChars));
        rows.push_back(r.Build());
    };
    const std::vector<const STTestFile*> files = db.GetFiles();
    add(kDataFileStatus, 1, LogicalName(db, *files.front()), PhysicalName(db, *files.front()));
    add(kLogFileStatus, kLogFileId, Utf16ToUtf8(db.GetName()) + "_log", LogPhysicalName(db));
    if (everyFile)
        for (size_t i = 1; i < files.size(); ++i)
            add(kDataFileStatus, files[i]->nId, LogicalName(db, *files[i]), PhysicalName(db, *files[i]));
    return rows;
}

std::vector<Bytes> SysFileGroupsRows(const CTestDatabase& db) {
    std::vector<Bytes> rows;
    for (const STTestFileGroup& g : FileGroups(db)) {
        CSysRecord r(g_sysFileGroups, static_cast<uint16_t>(g_sysFileGroups.size()));
        // The primary group is the default one (0x10).
        r.SetInt("groupid", g.nId).SetInt("allocpolicy", 0).SetInt("status", g.nId == 1 ? 0x10 : 0);
        r.SetBytes("groupname", CatalogName(g.strName));
        rows.push_back(r.Build());
    }
    return rows;
}

std::vector<Bytes> FileListRows(const CTestDatabase& db, bool is2008) {
    const std::vector<STSysColumn>& layout = SysFileListLayout(is2008);
    std::vector<Bytes> rows;
    auto add = [&](int32_t id, int32_t group, bool log, uint32_t pages, const std::string& name,
                   const std::string& physical) {
        CSysRecord r(layout, static_cast<uint16_t>(layout.size()));
        r.SetInt("dbfragid", is2008 ? 1 : 0).SetInt("fileid", id).SetInt("grpid", group);
        r.SetInt("status", log ? kListLogStatus : kListDataStatus).SetInt("size", pages);
        r.SetInt("maxsize", kUnlimited).SetInt("growth", kGrowth);
        if (is2008) r.SetInt("filetype", log ? 1 : 0);
        r.SetBytes("lname", CatalogName(name)).SetBytes("pname", CatalogName(physical));
        rows.push_back(r.Build());
    };
    const std::vector<const STTestFile*> files = db.GetFiles();
    add(1, 1, false, db.GetPageCount(1), LogicalName(db, *files.front()), PhysicalName(db, *files.front()));
    add(kLogFileId, 0, true, 0, Utf16ToUtf8(db.GetName()) + "_log", LogPhysicalName(db));
    for (size_t i = 1; i < files.size(); ++i)
        add(files[i]->nId, files[i]->nGroupId, false, db.GetPageCount(files[i]->nId), LogicalName(db, *files[i]),
            PhysicalName(db, *files[i]));
    return rows;
}

std::vector<STTestFileGroup> FileGroups(const CTestDatabase& db) {
    std::vector<STTestFileGroup> groups;
    for (const STTestFile* f : db.GetFiles()) groups.push_back({f->nGroupId, f->strFileGroup});
    return groups;
}

uint16_t FileGroupId(const CTestDatabase& db, const std::string& name) {
    return db.GetFile(db.FileOfGroup(name)).nGroupId;
}

}  // namespace testdb
