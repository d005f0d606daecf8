// Recovers every SQL Server 2000 file of the real data set and compares the rebuilt catalog
// with what the file is known to hold: its user tables with their columns, the decoded row
// count of every table, and the text of every module.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MiniJson.h"
#include "Sha256.h"
#include "api/Interface2K.h"
#include "catalog/SqlTable.h"
#include "catalog2000/SystemTableLayout2000.h"
#include "platform/TextCodec.h"

namespace fs = std::filesystem;
using namespace ferrox;

namespace {

struct STRecovered {
    std::string strName;
    std::unique_ptr<CSqlDataContainer> container;
    testjson::CValue expected;
    bool bParsed = false;
};

std::vector<fs::path> RealFiles2000() {
    std::vector<fs::path> files;
    const fs::path dir = TARNWICK_REALDATA_DIR;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return files;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("539__", 0) == 0 && entry.path().extension() == ".mdf") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Every file is recovered once for the whole test program.
const std::vector<STRecovered>& Recovered() {
    static const std::vector<STRecovered> all = [] {
        std::vector<STRecovered> out;
        for (const fs::path& file : RealFiles2000()) {
            STRecovered r;
            r.strName = file.filename().string();
            r.container = std::make_unique<CSqlDataContainer>();
            r.container->m_strFilePath = Utf8ToUtf16(file.string());
            CInterface2K::SetFileVersion(false);
            r.bParsed = CInterface2K().ParseFile(r.container.get());
            r.expected = testjson::ParseFile((file.parent_path() / "expected" / (r.strName + ".json")).string());
            out.push_back(std::move(r));
        }
        return out;
    }();
    return all;
}

#define SKIP_WITHOUT_REALDATA()                                                                      \
    if (Recovered().empty())                                                                         \
    GTEST_SKIP() << "no SQL Server 2000 files in " TARNWICK_REALDATA_DIR " (the real data set is absent)"

std::map<uint32_t, CSqlTable*> UserTables(const CSqlDataContainer& container) {
    std::map<uint32_t, CSqlTable*> tables;
    for (CSqlObject* o = container.m_pObjectList->m_pHead; o; o = o->m_pNext)
        if (auto* t = dynamic_cast<CSqlTable*>(o); t && t->GetObjType() == u"U ") tables[t->GetId()] = t;
    return tables;
}

std::string U8(const std::u16string& s) { return Utf16ToUtf8(s); }

TEST(RealCatalog2000, RecoveryRunsToTheEnd) {
    SKIP_WITHOUT_REALDATA();
    for (const STRecovered& r : Recovered()) {
        EXPECT_TRUE(r.bParsed) << r.strName;
        EXPECT_FALSE(r.expected.IsNull()) << "no expectation file for " << r.strName;
    }
}

TEST(RealCatalog2000, UserTablesAndColumnsAreThoseOfTheFile) {
    SKIP_WITHOUT_REALDATA();
    for (const STRecovered& r : Recovered()) {
        SCOPED_TRACE(r.strName);
        std::map<uint32_t, CSqlTable*> tables = UserTables(*r.container);
        const testjson::CValue& expectedTables = r.expected["tables"];
        EXPECT_EQ(tables.size(), expectedTables.items.size());
        for (const testjson::CValue& et : expectedTables.items) {
            const auto id = static_cast<uint32_t>(et["id"].dValue);
            auto it = tables.find(id);
            ASSERT_NE(it, tables.end()) << "table " << et["name"].strValue << " not recovered";
            CSqlTable* table = it->second;
            EXPECT_EQ(U8(table->GetName()), et["name"].strValue);
            const std::vector<testjson::CValue>& ecols = et["columns"].items;
            ASSERT_EQ(table->m_pColumnList->GetItemCount(), static_cast<int>(ecols.size())) << et["name"].strValue;
            const CSqlColumn* col = table->m_pColumnList->m_pHead;
            for (const testjson::CValue& ec : ecols) {
                SCOPED_TRACE(et["name"].strValue + "." + ec["name"].strValue);
                EXPECT_EQ(U8(col->GetColName()), ec["name"].strValue);
                EXPECT_EQ(col->GetDataType(), static_cast<int>(ec["xtype"].dValue));
                EXPECT_EQ(col->GetLength(), static_cast<int>(ec["length"].dValue));
                EXPECT_EQ(col->GetPrecision(), static_cast<int>(ec["prec"].dValue));
                EXPECT_EQ(col->GetScale(), static_cast<int>(ec["scale"].dValue));
                const bool nullable = (col->GetTypeState() & sys2000::kTypeStatNotNull) == 0;
                EXPECT_EQ(nullable, ec["nullable"].bValue);
                EXPECT_EQ(col->GetColumnIdentity().bIsIdentity != 0, ec["identity"].bValue);
                col = col->m_pNext;
            }
        }
    }
}

TEST(RealCatalog2000, DecodedRowCountsAreThoseOfTheFile) {
    SKIP_WITHOUT_REALDATA();
    for (const STRecovered& r : Recovered()) {
        SCOPED_TRACE(r.strName);
        std::map<uint32_t, CSqlTable*> tables = UserTables(*r.container);
        for (const testjson::CValue& et : r.expected["tables"].items) {
            auto it = tables.find(static_cast<uint32_t>(et["id"].dValue));
            ASSERT_NE(it, tables.end()) << et["name"].strValue;
            EXPECT_EQ(it->second->GetRecords(), static_cast<uint64_t>(et["rows"].dValue)) << et["name"].strValue;
        }
    }
}

TEST(RealCatalog2000, ModuleTextsAreThoseOfTheFile) {
    SKIP_WITHOUT_REALDATA();
    for (const STRecovered& r : Recovered()) {
        SCOPED_TRACE(r.strName);
        CSqlObject* head = r.container->m_pObjectList->m_pHead;
        ASSERT_NE(head, nullptr);
        for (const testjson::CValue& em : r.expected["modules"].items) {
            const std::string& name = em["name"].strValue;
            auto* module = dynamic_cast<CSqlObjectProps*>(head->Search(static_cast<uint32_t>(em["id"].dValue)));
            ASSERT_NE(module, nullptr) << name;
            EXPECT_EQ(U8(module->GetName()), name);
            EXPECT_EQ(U8(module->GetObjType()), em["type"].strValue) << name;
            EXPECT_EQ(module->GetParentObj(), static_cast<uint32_t>(em["parent"].dValue)) << name;
            EXPECT_EQ(testsha::Sha256Hex(U8(module->GetValue())), em["text_sha256"].strValue) << name;
        }
    }
}

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(testsha::Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(testsha::Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Two blocks of padding: the length no longer fits the first.
    EXPECT_EQ(testsha::Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

}  // namespace
