// The census of page headers a recovery takes from its own reads: the fields a pass of its own
// finds, the file read once, and a recovery whose catalog answers do not hold read again to the
// same result.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "RealData.h"
#include "TestDatabase.h"
#include "TestRecovery.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "pages/DataFileSource.h"
#include "pages/HeaderCensus.h"
#include "pages/PageReader.h"
#include "platform/TextCodec.h"
#include "records/RecordStoreFormat.h"

using namespace ferrox;
using namespace testdb;

namespace {

// The pages of another source, counting the bytes read through it.
class CCountingSource final : public CPageSource {
public:
    explicit CCountingSource(std::shared_ptr<const CPageSource> inner) : m_pInner(std::move(inner)) {}
    std::string GetKind() const override { return m_pInner->GetKind(); }
    std::vector<STSourceFile> GetFiles() const override { return m_pInner->GetFiles(); }
    uint64_t GetSize(uint16_t fileId) const override { return m_pInner->GetSize(fileId); }
    size_t ReadAt(uint16_t fileId, uint64_t offset, void* buffer, size_t n) const override {
        const size_t got = m_pInner->ReadAt(fileId, offset, buffer, n);
        m_nBytes += got;
        return got;
    }
    uint64_t GetBytesRead() const { return m_nBytes; }

private:
    std::shared_ptr<const CPageSource> m_pInner;
    mutable std::atomic<uint64_t> m_nBytes{0};
};

std::string FileBytes(const std::u16string& path) {
    std::ifstream in(Utf16ToUtf8(path), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// What a recovery found, in a form two recoveries can be compared by: every object's name and
// type, and for each table its columns, rows, record store, long values and notes.
std::string Digest(const CSqlDataContainer& container) {
    std::string out;
    for (CSqlObject* o = container.m_pObjectList->m_pHead; o; o = o->m_pNext) {
        out += Utf16ToUtf8(o->GetName()) + " " + Utf16ToUtf8(o->GetObjType()) + "\n";
        const auto* t = dynamic_cast<const CSqlTable*>(o);
        if (!t) continue;
        for (const CSqlColumn* c = t->m_pColumnList->m_pHead; c; c = c->m_pNext)
            out += "  " + Utf16ToUtf8(c->GetName()) + " " + std::to_string(c->GetDataType()) + "\n";
        out += "  rows " + std::to_string(t->GetRecords()) + "\n";
        for (const std::string& f : t->GetFallbacks()) out += "  " + f + "\n";
        if (t->m_strRecordStorePath.empty()) continue;
        out += "  store " + std::to_string(std::hash<std::string>()(FileBytes(t->m_strRecordStorePath))) + " " +
               std::to_string(std::hash<std::string>()(FileBytes(store::LongValuePath(t->m_strRecordStorePath)))) + "\n";
    }
    return out;
}

struct STRun {
    std::string strDigest;
    uint64_t nBytesRead = 0;
    bool bParsed = false;
};

// Recovers the file with the reader of the version inside a census scope that takes aheadPages
// pages before the catalog's first question, counting what is read.
STRun RecoverCounting(const std::u16string& path, int version, uint32_t aheadPages) {
    CHeaderCensus::CScope scope(path, aheadPages);
    CSqlDataContainer container;
    container.m_strFilePath = path;
    auto counting = std::make_shared<CCountingSource>(CDataFileSource::OpenLone(path));
    container.SetPageSource(counting);
    realdata::SelectReader(version);
    STRun run;
    run.bParsed = CInterface2K().ParseFile(&container);
    run.strDigest = Digest(container);
    run.nBytesRead = counting->GetBytesRead();
    return run;
}

// Orders, customers with notes on text pages, and a table the catalog names in a foreign key:
// its system table gets its first page after the rows, as a server gives it to a table created
// late.
void DescribeShop(CTestDatabase& db, bool foreignKey) {
    CTestTable& customers = db.AddTable("Customers");
    customers.Column("ID", kInt).NotNull().Column("Name", VarChar(40)).Column("Notes", kText);
    customers.PrimaryKey("PK_Customers", {"ID"});
    customers.Generate(3000, [](uint64_t i) -> CTestRow {
        return {static_cast<long long>(i), "customer " + std::to_string(i),
                i % 3 ? CTestValue(std::string(200 + i % 900, char('a' + i % 26))) : CTestValue()};
    });
    CTestTable& orders = db.AddTable("Orders");
    orders.Column("ID", kInt).NotNull().Column("Customer", kInt).Column("Amount", Decimal(12, 2));
    orders.Generate(20000, [](uint64_t i) -> CTestRow {
        return {static_cast<long long>(i), static_cast<long long>(i % 3000), std::to_string(i % 9999) + ".25"};
    });
    if (foreignKey) orders.ForeignKey("FK_Orders_Customers", {"Customer"}, customers, {"ID"});
}

}  // namespace

// Whatever the readers read (runs, single pages, header probes, nothing), the whole census
// holds for every page the fields a scan of the page's header finds: a zeroed page and a last
// page cut short included.
TEST(HeaderCensus, FieldsTakenFromReadsAreThoseAScanFinds) {
    CTestDatabase db(k2000);
    DescribeShop(db, false);
    db.Build();
    db.Damage().ZeroPage(40);
    db.Damage().TruncateFile(uint64_t(db.GetPageCount() - 3) * page::kPageSize + 1000);
    CWrittenFile file(db);
    const std::u16string path = file.GetPath();
    CPageReader plain(CDataFileSource::OpenLone(path));
    const uint64_t pages = plain.GetPagesBegun();
    ASSERT_GT(pages, 100u);
    std::vector<STPageHeaderFields> scanned;
    for (uint64_t p = 0; p < pages; ++p)
        scanned.push_back(CHeaderCensus::ReadFields(nullptr, plain, {kPrimaryFile, uint32_t(p)}));

    const auto reads = {
        std::function<void(const CPageReader&)>([](const CPageReader&) {}),
        std::function<void(const CPageReader&)>([&](const CPageReader& r) {
            std::vector<uint8_t> buffer(64 * page::kPageSize);
            r.ReadRun({kPrimaryFile, 20}, 64, buffer.data());
            r.ReadPage({kPrimaryFile, uint32_t(pages - 1)}, buffer.data());  // cut short: not whole
            r.ReadPage({kPrimaryFile, uint32_t(pages - 4)}, buffer.data());
            for (uint32_t p = 100; p < 140; ++p) r.ReadU16({kPrimaryFile, p}, page::kSlotCount);
            r.ReadAt(kPrimaryFile, 3 * page::kPageSize + 7, buffer.data(), 2 * page::kPageSize);  // not at a start
        }),
    };
    for (const auto& read : reads) {
        const CHeaderCensus::CScope scope(path, 4);
        CPageReader reader;
        ASSERT_TRUE(reader.Open(path));
        read(reader);
        const std::shared_ptr<const CHeaderCensus> census = CHeaderCensus::Find(path);
        ASSERT_NE(census, nullptr);
        ASSERT_EQ(census->GetPageCount(), pages);
        for (uint64_t p = 0; p < pages; ++p) {
            const STPageHeaderFields& f = census->At({kPrimaryFile, uint32_t(p)});
            EXPECT_EQ(f.nHeaderWord, scanned[p].nHeaderWord) << p;
            EXPECT_EQ(f.nSlotCount, scanned[p].nSlotCount) << p;
            EXPECT_EQ(f.nObjectId, scanned[p].nObjectId) << p;
            EXPECT_EQ(f.nIndexId2005Hi, scanned[p].nIndexId2005Hi) << p;
        }
    }
}

// A question is answered from the pages known; once every page is, AnswersHold says whether a
// page not known then would have changed the answer. A first match needs only the pages before it.
TEST(HeaderCensus, AnswersFromThePagesKnownAreCheckedOnceAllAre) {
    CTestDatabase db(k2000);
    DescribeShop(db, false);
    CWrittenFile file(db);
    const std::u16string path = file.GetPath();
    CPageReader plain(CDataFileSource::OpenLone(path));
    const uint32_t ordersId = db.FindTable("Orders")->GetId();
    STHeaderQuestion orders;
    orders.match = [=](const STPageHeaderFields& f) { return f.nObjectId == ordersId; };
    const STPageId firstOrders = CHeaderCensus::FindFirst(path, plain, orders);  // no scope: a scan
    ASSERT_FALSE(firstOrders.IsNull());
    STHeaderQuestion none;
    none.match = [](const STPageHeaderFields& f) { return f.nObjectId == 0x7FFFFFF0; };
    struct STCase {
        uint32_t nAhead;
        bool bAskAll;  // a question every page matters to, whose answer an unknown page changes
        bool bHolds;
    };
    for (const STCase& c : {STCase{firstOrders.nPage + 1, false, true}, STCase{firstOrders.nPage, false, false},
                            STCase{4, true, false}, STCase{UINT32_MAX, true, true}}) {
        const CHeaderCensus::CScope scope(path, c.nAhead);
        CPageReader reader;
        ASSERT_TRUE(reader.Open(path));
        size_t matches = 0;
        if (c.bAskAll) {
            ASSERT_TRUE(CHeaderCensus::ForEachMatch(path, reader, orders, [&](STPageId, const STPageHeaderFields&) { ++matches; }));
        } else {
            const STPageId first = CHeaderCensus::FindFirst(path, reader, orders);
            EXPECT_EQ(first == firstOrders, c.bHolds) << c.nAhead;
        }
        EXPECT_TRUE(CHeaderCensus::FindFirst(path, reader, none).IsNull());
        EXPECT_EQ(CHeaderCensus::AnswersHold(path), c.bHolds) << c.nAhead;
        // Asked again of the whole census, every answer holds.
        CHeaderCensus::FindFirst(path, reader, orders);
        EXPECT_TRUE(CHeaderCensus::AnswersHold(path));
    }
}

// With the catalog where a server puts it (the model database's pages first), a recovery reads
// each page once, the pages taken ahead for the catalog included.
TEST(HeaderCensus, ARecoveryReadsTheFileOnce) {
    CTestDatabase db(k2000);
    DescribeShop(db, false);
    CWrittenFile file(db);
    const std::u16string path = file.GetPath();
    const uint64_t size = std::filesystem::file_size(Utf16ToUtf8(path));
    constexpr uint32_t kAhead = 16;
    const STRun once = RecoverCounting(path, 539, kAhead);
    ASSERT_TRUE(once.bParsed);
    EXPECT_LE(once.nBytesRead, size + size / 50);
    // The whole census before the catalog, as a recovery took it before: the same result.
    EXPECT_EQ(once.strDigest, RecoverCounting(path, 539, UINT32_MAX).strDigest);
}

// A system table whose first page lies after the rows (a table created late), or a catalog
// whose pages are none of them known when it is read: the answers do not hold, and the file is
// read again from the whole census to what a recovery that takes the census first finds.
TEST(HeaderCensus, AnswersThatDoNotHoldAreReadAgainToTheSameResult) {
    CTestDatabase db(k2000);
    DescribeShop(db, true);
    CWrittenFile file(db);
    const std::u16string path = file.GetPath();
    const uint64_t size = std::filesystem::file_size(Utf16ToUtf8(path));
    const STRun whole = RecoverCounting(path, 539, UINT32_MAX);
    ASSERT_TRUE(whole.bParsed);
    EXPECT_NE(whole.strDigest.find("FK_Orders_Customers"), std::string::npos) << whole.strDigest;
    // The model database's pages are taken ahead; the foreign keys' table is not among them.
    const STRun late = RecoverCounting(path, 539, 64);
    EXPECT_TRUE(late.bParsed);
    EXPECT_EQ(late.strDigest, whole.strDigest);
    EXPECT_GT(late.nBytesRead, size + size / 2);

    const std::vector<std::filesystem::path> real = realdata::Files();
    if (real.empty()) GTEST_SKIP() << "no real database files in " << realdata::Dir();
    for (const auto& mdf : real) {
        const std::u16string realPath = Utf8ToUtf16(mdf.string());
        const int version = realdata::VersionOf(mdf);
        const STRun first = RecoverCounting(realPath, version, UINT32_MAX);
        const STRun blind = RecoverCounting(realPath, version, 1);
        EXPECT_EQ(blind.bParsed, first.bParsed) << mdf.filename();
        EXPECT_EQ(blind.strDigest, first.strDigest) << mdf.filename();
    }
}

// Damage the census learns of only once the file is read: a data page whose header is lost, a
// stripe of random bytes over every 16th page. The data pass meets them before the census is
// whole; the file is then read again, to what a recovery with the whole census first finds.
TEST(HeaderCensus, DamageMetBeforeTheCensusIsWholeReadsAgainToTheSameResult) {
    struct STCase {
        const char* pszName;
        std::function<void(CTestDatabase&)> damage;
    };
    const STCase cases[] = {
        {"data page header lost",
         [](CTestDatabase& db) {
             const uint32_t page = db.FindTable("Orders")->GetDataPages()[30];
             db.Damage().SetBytes(page, 0, Bytes(page::kHeaderSize, 0));
         }},
        {"stripe at every 16th page's middle", [](CTestDatabase& db) { db.Damage().Stripes(5, 16, 4000, 128, 7); }},
    };
    for (const STCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CTestDatabase db(k2000);
        DescribeShop(db, false);
        db.Build();
        c.damage(db);
        CWrittenFile file(db);
        const std::u16string path = file.GetPath();
        const uint64_t size = std::filesystem::file_size(Utf16ToUtf8(path));
        const STRun whole = RecoverCounting(path, 539, UINT32_MAX);
        ASSERT_TRUE(whole.bParsed);
        const STRun late = RecoverCounting(path, 539, 16);
        EXPECT_TRUE(late.bParsed);
        EXPECT_EQ(late.strDigest, whole.strDigest);
        EXPECT_GT(late.nBytesRead, size + size / 2);
    }
}
