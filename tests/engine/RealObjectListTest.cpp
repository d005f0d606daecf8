// Decodes the object list system table of every real database file with the built-in
// layouts and checks that every table and module the file is known to hold is read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "MiniJson.h"
#include "api/Interface2K.h"
#include "catalog/SqlTable.h"
#include "pages/ByteOrder.h"
#include "pages/File64.h"
#include "platform/TextCodec.h"
#include "records/DataPageParser.h"
#include "records/RecordStore.h"
#include "workarea/FileManager.h"

namespace fs = std::filesystem;
using namespace ferrox;

namespace {

struct STLayoutColumn {
    const char* name;
    uint8_t type;
    int16_t length;
    int16_t xoffset;
};

// sysobjects (2000, object 1) and sysschobjs (2005 and later, object 34).
const STLayoutColumn kSysObjects[] = {
    {"name", 231, 256, -1}, {"id", 56, 4, 4},    {"xtype", 175, 2, 8},   {"uid", 52, 2, 12},
    {"info", 52, 2, 14},    {"status", 56, 4, 16}, {"base_schema_ver", 56, 4, 20},
    {"replinfo", 56, 4, 24}, {"parent_obj", 56, 4, 28}, {"crdate", 61, 8, 32}, {"ftcatid", 52, 2, 40}};
const STLayoutColumn kSysSchObjs[] = {
    {"id", 56, 4, 4},      {"name", 231, 256, -1}, {"nsid", 56, 4, 8},  {"nsclass", 48, 1, 12},
    {"status", 56, 4, 13}, {"type", 175, 2, 17},   {"pid", 56, 4, 19},  {"pclass", 48, 1, 23},
    {"intprop", 56, 4, 24}, {"created", 61, 8, 28}, {"modified", 61, 8, 36}};

template <size_t N>
void Describe(CSqlTable& table, const STLayoutColumn (&layout)[N]) {
    for (size_t i = 0; i < N; ++i) {
        auto* col = new CSqlColumn;
        col->SetColName(Utf8ToUtf16(layout[i].name));
        col->SetDataType(layout[i].type);
        col->SetUserDataType(layout[i].type == 231 ? 256 : layout[i].type);
        col->SetLength(layout[i].length);
        col->SetColId(static_cast<uint32_t>(i + 1));
        col->SetColOrder(static_cast<int16_t>(i + 1));
        col->SetXOffset(layout[i].xoffset);
        AddTail(table.m_pColumnList, col);
    }
}

uint16_t DbiVersion(const CFile64& file) {
    std::vector<uint8_t> boot(page::kPageSize);
    if (!file.ReadPage(page::kBootPageNumber, boot.data())) return 0;
    const uint16_t record = LoadU16(boot.data() + page::SlotEntryPos(0));
    return LoadU16At(boot.data(), page::kPageSize, record + page::kBootDbiVersion);
}

std::set<std::string> ReadNames(const fs::path& mdf, uint16_t* version) {
    CFile64 file;
    EXPECT_TRUE(file.Open(Utf8ToUtf16(mdf.string())));
    *version = DbiVersion(file);
    const bool is2000 = *version < 600;
    CInterface2K::SetFileVersion(!is2000);
    CSqlTable table;
    table.SetId(is2000 ? 1 : 34);
    table.SetObjType(u"S");
    if (is2000)
        Describe(table, kSysObjects);
    else
        Describe(table, kSysSchObjs);
    std::vector<uint8_t> page(page::kPageSize);
    for (uint32_t p = 0; p < file.GetPageCount(); ++p) {
        if (!file.ReadPage(p, page.data())) continue;
        if (LoadU16(page.data()) != page::kDataPage || LoadU32(page.data() + page::kObjectId) != table.GetId())
            continue;
        if (!is2000 && LoadU16(page.data() + page::kIndexId2005Hi) >= 256) continue;
        table.GetPageList().Add(p);
    }
    table.m_strRecordStorePath = CFileManager().GetWorkFilePath(u"");
    CDataPageParser().ParseDataPages(&table, Utf8ToUtf16(mdf.string()));

    std::set<std::string> names;
    CRecordStoreReader reader;
    if (!reader.Open(table.m_strRecordStorePath)) return names;
    std::vector<STStoreEntry> row;
    const size_t nameColumn = is2000 ? 0 : 1;
    while (reader.ReadRow(table.m_pColumnList->GetItemCount(), row)) {
        const auto& bytes = row[nameColumn].payload;
        names.insert(Utf16ToUtf8(Utf16FromBytes(bytes.data(), bytes.size())));
    }
    EXPECT_GT(table.GetRecords(), 0u);
    return names;
}

}  // namespace

TEST(RealObjectList, EveryTableAndModuleNameIsReadBack) {
    const fs::path dir = TARNWICK_REALDATA_DIR;
    if (!fs::exists(dir / "expected")) GTEST_SKIP() << "real database files not present at " << dir;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".mdf") continue;
        ++files;
        SCOPED_TRACE(entry.path().filename().string());
        uint16_t version = 0;
        const std::set<std::string> names = ReadNames(entry.path(), &version);
        const testjson::CValue expected =
            testjson::ParseFile((dir / "expected" / (entry.path().filename().string() + ".json")).string());
        ASSERT_EQ(expected.eKind, testjson::CValue::kObject);
        EXPECT_EQ(static_cast<int>(expected["dbi_version"].dValue), version);
        for (const char* section : {"tables", "modules"})
            for (const auto& object : expected[section].items)
                EXPECT_TRUE(names.count(object["name"].strValue)) << section << ": " << object["name"].strValue;
    }
    EXPECT_GT(files, 0);
}
