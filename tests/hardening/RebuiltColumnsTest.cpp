// Column definitions lost with a syscolpars page of a 2008 or later file: the sysrscols rows
// still give each column's type, so the table comes back typed under Column1.. names, and only
// when every record parses under them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "HardeningSupport.h"
#include "TestCatalog2008.h"
#include "TestDatabase.h"
#include "TestRecovery.h"
#include "salvage/RebuiltColumns2008.h"
#include "pages/ByteOrder.h"
#include "pages/PageFormat.h"

using namespace testdb;
using ferrox::sys2008::DecodeTypeInfo;
using ferrox::sys2008::STTypeInfo;

namespace {

constexpr char kRebuilt[] = "rebuilt with their types";
constexpr char kInferred[] = "inferred from its records";

bool HasFallback(const CSqlTable& table, const char* text) {
    for (const std::string& f : table.GetFallbacks())
        if (f.find(text) != std::string::npos) return true;
    return false;
}

struct STColumnType {
    uint8_t nType;
    int16_t nLength;
    uint8_t nPrecision;
    uint8_t nScale;
    int32_t nCollationId = 0;
    bool operator==(const STColumnType&) const = default;
};

// withCollation: a 2005 file's syshobtcolumns keeps each column's collation too.
std::map<uint32_t, STColumnType> TypesByColumnId(const CSqlTable& table, bool withCollation = false) {
    std::map<uint32_t, STColumnType> out;
    for (const CSqlColumn* c = table.m_pColumnList->m_pHead; c; c = c->m_pNext)
        if (!c->IsComputed())
            out[c->GetColId()] = {c->GetDataType(), c->GetLength(), c->GetPrecision(), c->GetScale(),
                                  withCollation ? c->GetCollationId() : 0};
    return out;
}

STRecovery RecoverPath(const std::string& path, bool b2008) {
    STRecovery r;
    r.container->m_strFilePath = ferrox::Utf8ToUtf16(path);
    if (b2008)
        CInterface2K::SetFileVersion2008();
    else
        CInterface2K::SetFileVersion(true);
    r.bParsed = CInterface2K().ParseFile(r.container.get());
    return r;
}

// A scratch copy holding the given bytes.
class CScratchCopy : public CScratchFile {
public:
    CScratchCopy(const std::string& name, const std::string& bytes) : CScratchFile(name) {
        std::ofstream(Path(), std::ios::binary) << bytes;
    }
};

}  // namespace

// Values as the real files' sysrscols rows hold them, next to the syscolpars definitions.
TEST(RebuiltColumns, TypeInfoAsTheRealFilesHoldIt) {
    struct STCase {
        uint32_t nTypeInfo;
        bool bKnown;
        STColumnType expected;
    };
    const STCase cases[] = {
        {0x38, true, {56, 4, 10, 0}},          // int
        {0x3c, true, {60, 8, 19, 4}},          // money
        {0x3d, true, {61, 8, 23, 3}},          // datetime
        {0x68, true, {104, 1, 1, 0}},          // bit
        {0x2086a, true, {106, 5, 8, 2}},       // decimal(8, 2)
        {0x1f40e7, true, {231, 8000, 0, 0}},   // nvarchar(4000)
        {0xe7, true, {231, -1, 0, 0}},         // nvarchar(max)
        {0xa7, true, {167, -1, 0, 0}},         // varchar(max)
        {0x6ad, true, {173, 6, 0, 0}},         // binary(6)
        {0xaef, true, {239, 10, 0, 0}},        // nchar(5)
        {0x1063, true, {99, 16, 0, 0}},        // ntext
        {0x1022, true, {34, 16, 0, 0}},        // image
        {0x62, true, {98, 8016, 0, 0}},        // sql_variant
        {0xf1, true, {241, -1, 0, 0}},         // xml
        {0xad, false, {}},                     // binary without its length
        {0x1038, false, {}},                   // int with bits it never has
        {0x72a, true, {42, 8, 27, 7}},         // datetime2(7)
        {0x2a, true, {42, 6, 19, 0}},          // datetime2(0)
        {0x72b, true, {43, 10, 34, 7}},        // datetimeoffset(7)
        {0xbd, true, {189, 8, 0, 0}},          // timestamp
        {0x2086c, true, {108, 5, 8, 2}},       // numeric(8, 2)
        {0x729, false, {}},                    // time(7): not seen in a real file
        {0x82a, false, {}},                    // datetime2 of a scale no type has
        {0x2306a, false, {}},                  // decimal whose scale exceeds its precision
        {0x23, false, {}},                     // text: not seen in a real file
    };
    for (const STCase& c : cases) {
        SCOPED_TRACE(c.nTypeInfo);
        STTypeInfo info;
        ASSERT_EQ(DecodeTypeInfo(c.nTypeInfo, info), c.bKnown);
        if (c.bKnown)
            EXPECT_EQ((STColumnType{info.nType, info.nLength, info.nPrecision, info.nScale}), c.expected);
    }
}

// A writer-made 2008 file that loses its syscolpars page: the tables of known types come back
// typed with every row; one whose records do not parse under the rebuilt columns, and one of a
// type the rebuild does not take, come back under inferred columns instead.
TEST(RebuiltColumns, LostDefinitionsComeBackTypedOnlyWhereTheRecordsFit) {
    CTestDatabase db(k2005);
    db.SetDbiVersion(661);
    db.SetCatalogWriter(std::make_unique<CCatalogWriter2008>());
    auto fill = [](CTestTable& t, int rows) {
        t.Generate(rows, [](uint64_t i) -> CTestRow {
            return {static_cast<long long>(i), std::to_string(i) + ".25", "note " + std::to_string(i),
                    "name" + std::to_string(i % 7), i % 2 ? 1 : 0};
        });
    };
    for (const char* name : {"Typed", "Misfit"}) {
        CTestTable& t = db.AddTable(name);
        t.Column("ID", kInt).NotNull().Column("Amount", Decimal(10, 2)).Column("Note", VarChar(40));
        t.Column("Name", NVarChar(20)).Column("Flag", kBit);
        fill(t, 60);
    }
    db.AddTable("Moments").Column("ID", kInt).Column("T", kTime7).Rows({{1, CTestValue::Raw({1, 2, 3, 4, 5})}});
    db.Build();
    const std::vector<uint32_t> colpars = db.GetSystemPages(kSysColParsId);
    ASSERT_FALSE(colpars.empty());
    for (uint32_t p : colpars) db.Damage().ZeroPage(p);
    // The first record of Misfit claims one column more than the table has.
    CTestTable* misfit = dynamic_cast<CTestTable*>(db.FindObject("Misfit"));
    ASSERT_NE(misfit, nullptr);
    const uint32_t page = misfit->GetDataPages()[0];
    constexpr uint32_t kFirstRecord = 96, kFixedEnd = 4 + 4 + 9 + 1;  // int, decimal(10, 2), bit
    db.Damage().SetU16(page, kFirstRecord + kFixedEnd, 6);
    CWrittenFile file(db);
    const STRecovery r = Recover2008(file);
    ASSERT_TRUE(r.bParsed);

    CSqlTable* typed = r.TableById(db.FindObject("Typed")->GetId());
    ASSERT_NE(typed, nullptr);
    EXPECT_TRUE(HasFallback(*typed, kRebuilt));
    EXPECT_EQ(typed->GetRecords(), 60u);
    const std::map<uint32_t, STColumnType> expected = {
        {1, {56, 4, 10, 0}}, {2, {106, 9, 10, 2}}, {3, {167, 40, 0, 0}}, {4, {231, 40, 0, 0}}, {5, {104, 1, 1, 0}}};
    EXPECT_EQ(TypesByColumnId(*typed), expected);
    EXPECT_EQ(ferrox::Utf16ToUtf8(typed->m_pColumnList->m_pHead->GetColName()), "Column1");

    for (const char* name : {"Misfit", "Moments"}) {
        SCOPED_TRACE(name);
        CSqlTable* t = r.TableById(db.FindObject(name)->GetId());
        ASSERT_NE(t, nullptr);
        EXPECT_FALSE(HasFallback(*t, kRebuilt));
        EXPECT_TRUE(HasFallback(*t, kInferred));
    }
}

// Every 2005 and later real file, each syscolpars page zeroed alone: every table rebuilt from
// sysrscols (syshobtcolumns in a 2005 file) has exactly the types syscolpars gave it, and all
// its rows.
TEST(RebuiltColumns, RealFilesGetTheTypesTheirDefinitionsGave) {
    const char* files[] = {"611__anhnbt-it__hna-c-sharp-assignment-6-mdi-example__pubs.mdf",
                           "611__c29m__Tractis_aspnet_demo__aspnetdb.mdf", "611__haacked__Subtext__Subtext.mdf",
                           "611__projectMJF__OwnerMJF__lileds.mdf", "611__subsonic__SubSonic-3.0__Blog.mdf",
                           "655__itsligo__sampledbs__northwnd.mdf",
                           "661__EugeneSu0515__t4CodeTemplate__AdventureWorksLT2008_Data.mdf",
                           "661__itsligo__sampledbs__Bookshop.mdf", "852__mnmpradeep__Flea-Market__Classifieds.mdf"};
    size_t rebuilt = 0;
    for (const char* name : files) {
        const std::string original = std::string(TARNWICK_REALDATA_DIR) + "/" + name;
        std::ifstream in(original, std::ios::binary);
        if (!in) GTEST_SKIP() << original << " absent (real data set absent)";
        SCOPED_TRACE(name);
        const bool b2008 = std::string(name).rfind("611", 0) != 0;
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        CScratchCopy intact("rebuilt_intact.mdf", bytes);
        const STRecovery before = RecoverPath(intact.Path(), b2008);
        ASSERT_TRUE(before.bParsed);
        for (size_t p = 0; (p + 1) * 8192 <= bytes.size(); ++p) {
            const auto* page = reinterpret_cast<const uint8_t*>(bytes.data()) + p * 8192;
            if (ferrox::LoadU16(page) != ferrox::page::kDataPage || ferrox::LoadU16(page + 6) >= 256 ||
                ferrox::LoadU32(page + 24) != kSysColParsId)
                continue;
            SCOPED_TRACE(p);
            std::string copy = bytes;
            std::fill_n(copy.begin() + std::ptrdiff_t(p * 8192), 8192, '\0');
            CScratchCopy damaged("rebuilt_damaged.mdf", copy);
            const STRecovery after = RecoverPath(damaged.Path(), b2008);
            ASSERT_TRUE(after.bParsed);
            for (CSqlObject* o = after.container->m_pObjectList->m_pHead; o; o = o->m_pNext) {
                auto* t = dynamic_cast<CSqlTable*>(o);
                if (!t || !HasFallback(*t, kRebuilt)) continue;
                SCOPED_TRACE(ferrox::Utf16ToUtf8(t->GetName()));
                const CSqlTable* was = before.TableById(t->GetId());
                ASSERT_NE(was, nullptr);
                EXPECT_EQ(TypesByColumnId(*t, !b2008), TypesByColumnId(*was, !b2008));
                EXPECT_EQ(t->GetRecords(), was->GetRecords());
                ++rebuilt;
            }
        }
    }
    EXPECT_GT(rebuilt, 40u);
}

// Real files that lost more of their catalog: AdventureWorksLT without its sysrowsets page, its
// sysallocunits page and its syscolpars data pages (the user tables' sysrscols rows then name
// rowsets no catalog row names any more, and each table whose columns were only inferred takes
// the one rowset whose layout its records fit); the 2005 pubs file without the syscolpars page
// of employee's columns (its clustered index is not unique: hobt column 0 is the uniquifier, no
// column) and pub_info's (a text column). Each table rebuilt so has the types and the row count
// the intact file gives it.
TEST(RebuiltColumns, TablesThatLostMoreOfTheirCatalogComeBackTyped) {
    constexpr uint32_t kRowsets = 5, kAllocUnits = 7;
    struct STCase {
        const char* file;
        bool b2008;
        std::vector<std::pair<size_t, uint32_t>> zeroed;
        const char* fallback;
        std::vector<std::u16string> tables;  // rebuilt so at least
    };
    const STCase cases[] = {
        {"661__EugeneSu0515__t4CodeTemplate__AdventureWorksLT2008_Data.mdf", true,
         {{18, kRowsets}, {42, kSysColParsId}, {113, kSysColParsId}, {130, kAllocUnits}},
         "its rowset's catalog row are lost",
         {u"Product", u"ProductDescription", u"ProductModel", u"ProductModelProductDescription", u"SalesOrderDetail"}},
        {"611__anhnbt-it__hna-c-sharp-assignment-6-mdi-example__pubs.mdf", false, {{244, kSysColParsId}}, kRebuilt,
         {u"employee", u"pub_info"}},
    };
    for (const STCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string original = std::string(TARNWICK_REALDATA_DIR) + "/" + c.file;
        std::ifstream in(original, std::ios::binary);
        if (!in) GTEST_SKIP() << original << " absent (real data set absent)";
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const STRecovery before = RecoverPath(original, c.b2008);
        ASSERT_TRUE(before.bParsed);
        ASSERT_TRUE(ZeroDataPages(bytes, c.zeroed));
        CScratchCopy damaged("more_lost.mdf", bytes);
        const STRecovery after = RecoverPath(damaged.Path(), c.b2008);
        ASSERT_TRUE(after.bParsed);
        std::vector<std::u16string> rebuilt;
        for (CSqlObject* o = after.container->m_pObjectList->m_pHead; o; o = o->m_pNext) {
            auto* t = dynamic_cast<CSqlTable*>(o);
            if (!t || !HasFallback(*t, c.fallback)) continue;
            EXPECT_FALSE(HasFallback(*t, kInferred));
            const CSqlTable* was = before.TableById(t->GetId());
            // The placeholders of units no table claims are no table of the intact file.
            if (!was) continue;
            SCOPED_TRACE(ferrox::Utf16ToUtf8(was->GetName()));
            EXPECT_EQ(TypesByColumnId(*t, !c.b2008), TypesByColumnId(*was, !c.b2008));
            EXPECT_EQ(t->GetRecords(), was->GetRecords());
            rebuilt.push_back(was->GetName());
        }
        for (const std::u16string& name : c.tables)
            EXPECT_NE(std::find(rebuilt.begin(), rebuilt.end(), name), rebuilt.end()) << ferrox::Utf16ToUtf8(name);
    }
}
