// Decodes the object list system table of every real database file with the built-in
// layouts and checks that every table and module the file is known to hold is read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "MiniJson.h"
#include "PageIds.h"
#include "RealData.h"
#include "api/Interface2K.h"
#include "catalog/SqlTable.h"
#include "catalog2000/SqlTableParser.h"
#include "catalog2005/SystemLayouts2005.h"
#include "pages/ByteOrder.h"
#include "pages/PageReader.h"
#include "platform/TextCodec.h"
#include "records/DataPageParser.h"
#include "records/RecordStore.h"
#include "workarea/FileManager.h"

namespace fs = std::filesystem;
using namespace ferrox;
using namespace pageids;

namespace {

uint16_t DbiVersion(const ferrox::CPageReader& file) {
    std::vector<uint8_t> boot(page::kPageSize);
    if (!file.ReadPage(P(page::kBootPageNumber), boot.data())) return 0;
    const uint16_t record = LoadU16(boot.data() + page::SlotEntryPos(0));
    return LoadU16At(boot.data(), page::kPageSize, record + page::kBootDbiVersion);
}

std::set<std::string> ReadNames(const fs::path& mdf, uint16_t* version) {
    ferrox::CPageReader file;
    EXPECT_TRUE(file.Open(Utf8ToUtf16(mdf.string())));
    *version = DbiVersion(file);
    const bool is2000 = *version < 600;
    CInterface2K::SetFileVersion(!is2000);
    CSqlTable table;
    table.SetId(is2000 ? 1 : 34);
    table.SetObjType(u"S");
    // The layouts are the catalog readers' own.
    if (is2000)
        CSqlTableParser().DescribeSysObjects(&table);
    else
        DescribeSysSchObjs(&table);
    std::vector<uint8_t> page(page::kPageSize);
    for (uint32_t p = 0; p < file.GetPageCount(); ++p) {
        if (!file.ReadPage(P(p), page.data())) continue;
        if (LoadU16(page.data()) != page::kDataPage || LoadU32(page.data() + page::kObjectId) != table.GetId())
            continue;
        if (!is2000 && LoadU16(page.data() + page::kIndexId2005Hi) >= 256) continue;
        table.GetPageList().Add(P(p));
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
    for (const fs::path& mdf : realdata::Files()) {
        ++files;
        SCOPED_TRACE(mdf.filename().string());
        uint16_t version = 0;
        const std::set<std::string> names = ReadNames(mdf, &version);
        const testjson::CValue expected = realdata::Expected(mdf);
        ASSERT_EQ(expected.eKind, testjson::CValue::kObject);
        EXPECT_EQ(static_cast<int>(expected["dbi_version"].dValue), version);
        for (const char* section : {"tables", "modules"})
            for (const auto& object : expected[section].items)
                EXPECT_TRUE(names.count(object["name"].strValue)) << section << ": " << object["name"].strValue;
    }
    EXPECT_GT(files, 0);
}
