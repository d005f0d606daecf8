// A long value that lost a piece of its tree (text, ntext and image trees, (max) trees and
// row-overflow values) comes back as NULL, or as the part before the lost piece when partial
// values are asked for, never as a whole value; the table counts it and Recovery report.txt
// names its row by the primary key.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "CliTestSupport.h"
#include "MiniJson.h"
#include "TestCatalog2005.h"
#include "TestCatalog2008.h"
#include "TestDatabase.h"
#include "pages/PageReader.h"
#include "pages/PageSource.h"
#include "platform/TextCodec.h"

using namespace testdb;
namespace page = ferrox::page;

namespace {

enum class EForm { kTextTree, kMaxTree, kRowOverflow };
enum class EDamage { kZeroed, kOtherKind, kOtherObject, kWrongType, kUnreadable, kPastEnd };
enum class ELayout { k2000, k2005, k2008 };

struct STCase {
    const char* pszName;
    ELayout eLayout;
    EForm eForm;
    EDamage eDamage;
};

constexpr size_t kFragment = 8000;  // the writer's fragments, as a server cuts them

// The value of row 2: three fragments of a tree ('A', 'B', 'C'), or one row-overflow fragment of
// 'B'. The page that holds its 'B' fragment is the one the damage hits.
Bytes LongValue(EForm form) {
    if (form == EForm::kRowOverflow) return Bytes(7000, 'B');
    Bytes value(kFragment, 'A');
    value.insert(value.end(), kFragment, 'B');
    value.insert(value.end(), 4000, 'C');
    return value;
}

STTestType ColumnType(EForm form) {
    if (form == EForm::kTextTree) return kImage;
    return form == EForm::kMaxTree ? VarBinary(-1) : VarBinary(8000);
}

// Off the row for the (max) and row-overflow forms; a short row-overflow value stays in its row,
// as a server keeps it, so that the damaged page holds row 2's value alone.
CTestValue Value(EForm form, Bytes bytes) {
    const bool offRow = form == EForm::kMaxTree || (form == EForm::kRowOverflow && bytes.size() > 1000);
    CTestValue v = CTestValue::Raw(std::move(bytes));
    if (offRow) v.OffRow();
    return v;
}

std::unique_ptr<CTestDatabase> Pictures(const STCase& c) {
    auto db = std::make_unique<CTestDatabase>(c.eLayout == ELayout::k2000 ? k2000 : k2005, u"pictures");
    if (c.eLayout == ELayout::k2005) db->SetCatalogWriter(std::make_unique<CCatalogWriter2005>());
    if (c.eLayout == ELayout::k2008) {
        db->SetDbiVersion(655);
        db->SetCatalogWriter(std::make_unique<CCatalogWriter2008>());
    }
    CTestTable& t = db->AddTable("Pictures");
    t.Column("ID", kInt).NotNull().Column("Picture", ColumnType(c.eForm));
    t.PrimaryKey("PK_Pictures", {"ID"});
    t.Rows({{1, Value(c.eForm, Bytes(300, 'x'))}, {2, Value(c.eForm, LongValue(c.eForm))},
            {3, Value(c.eForm, Bytes(200, 'y'))}});
    // Another object with long values of its own: the page written in the wrong place.
    CTestTable& other = db->AddTable("Other");
    other.Column("ID", kInt).NotNull().Column("Blob", ColumnType(c.eForm));
    other.Rows({{1, Value(c.eForm, Bytes(c.eForm == EForm::kRowOverflow ? 7000 : 3 * kFragment, 'Z'))}});
    db->Build();
    return db;
}

// The first page of the image holding a run of the byte.
uint32_t PageHolding(const std::vector<uint8_t>& image, uint8_t byte) {
    const std::vector<uint8_t> run(1000, byte);
    const auto at = std::search(image.begin(), image.end(), run.begin(), run.end());
    return at == image.end() ? 0 : static_cast<uint32_t>((at - image.begin()) / page::kPageSize);
}

// Every place a 12-byte link names the page (size, page, file 1): the links of a large root
// and of an in-row root; the 16-byte links of an internal node carry the same page and file.
void PointPastTheEnd(CTestDatabase& db, const std::vector<uint8_t>& image, uint32_t target) {
    const uint32_t beyond = static_cast<uint32_t>(image.size() / page::kPageSize) + 100;
    uint8_t pattern[6];
    ferrox::StoreU32(pattern, target);
    ferrox::StoreU16(pattern + 4, 1);
    for (auto at = image.begin(); (at = std::search(at, image.end(), pattern, pattern + 6)) != image.end(); ++at) {
        const size_t offset = static_cast<size_t>(at - image.begin());
        const uint32_t p = static_cast<uint32_t>(offset / page::kPageSize);
        if (p == target || offset % page::kPageSize < page::kHeaderSize) continue;  // its own header
        db.Damage().SetU32(p, static_cast<uint32_t>(offset % page::kPageSize), beyond);
    }
}

void Damage(CTestDatabase& db, const STCase& c, uint32_t target) {
    const std::vector<uint8_t> image = db.Image();
    const auto pageBytes = [&](uint32_t p) {
        return Bytes(image.begin() + size_t(p) * page::kPageSize, image.begin() + size_t(p + 1) * page::kPageSize);
    };
    switch (c.eDamage) {
    case EDamage::kZeroed: db.Damage().ZeroPage(target); break;
    case EDamage::kOtherKind: db.Damage().SetBytes(target, 0, pageBytes(db.FindTable("Pictures")->GetDataPages()[0])); break;
    case EDamage::kOtherObject: db.Damage().SetBytes(target, 0, pageBytes(PageHolding(image, 'Z'))); break;
    case EDamage::kWrongType: db.Damage().SetU16(target, page::kHeaderWord, page::kIndexPage); break;
    case EDamage::kPastEnd: PointPastTheEnd(db, image, target); break;
    case EDamage::kUnreadable: break;  // the source fails the page's reads
    }
}

// The file's pages as they are, but for one page no read delivers.
class CFailingSource : public ferrox::CPageSource {
public:
    CFailingSource(std::shared_ptr<const ferrox::CPageSource> inner, uint32_t page)
        : m_pInner(std::move(inner)), m_nPage(page) {}
    std::string GetKind() const override { return m_pInner->GetKind(); }
    std::vector<ferrox::STSourceFile> GetFiles() const override { return m_pInner->GetFiles(); }
    uint64_t GetSize(uint16_t fileId) const override { return m_pInner->GetSize(fileId); }
    size_t ReadAt(uint16_t fileId, uint64_t offset, void* buffer, size_t n) const override {
        const uint64_t bad = uint64_t(m_nPage) * page::kPageSize;
        if (fileId == ferrox::kPrimaryFile && offset < bad + page::kPageSize && offset + n > bad) {
            if (offset >= bad) return 0;
            n = static_cast<size_t>(bad - offset);
        }
        return m_pInner->ReadAt(fileId, offset, buffer, n);
    }

private:
    std::shared_ptr<const ferrox::CPageSource> m_pInner;
    uint32_t m_nPage;
};

struct STOutcome {
    int nCode = 0;
    testjson::CValue table;
    std::vector<std::string> csvRows;  // "ID,PICTURE-HEX" lines after the header
    std::string strReport;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

STOutcome Recover(const std::string& path, const clitest::CTempFolder& out, bool partial) {
    std::vector<std::string> args{"recover", path, "--json", "--csv", out.GetPath()};
    if (partial) args.push_back("--partial-values");
    std::ostringstream text, err;
    STOutcome o;
    o.nCode = tarnwick::RunCli(args, text, err, {});
    const testjson::CValue json = testjson::CParser(text.str()).Parse();
    for (const auto& t : json["tables"].items)
        if (t["name"].strValue == "Pictures") o.table = t;
    const std::string folder = json["csv_folder"].strValue;
    std::istringstream csv(ReadFile(folder + "/Pictures.csv"));
    std::string line;
    std::getline(csv, line);  // the header
    while (std::getline(csv, line)) o.csvRows.push_back(line.substr(0, line.size() - 1));  // less its CR
    o.strReport = ReadFile(folder + "/Recovery report.txt");
    return o;
}

std::string Hex(const Bytes& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

}  // namespace

class DamagedLongValues : public ::testing::TestWithParam<STCase> {};

TEST_P(DamagedLongValues, AreNullOrTheirKeptPartAndTheirRowIsNamed) {
    const STCase& c = GetParam();
    auto db = Pictures(c);
    clitest::CTempFolder folder;
    const uint32_t target = PageHolding(db->Image(), 'B');
    ASSERT_NE(target, 0u);
    Damage(*db, c, target);
    const std::string path = folder.File("pictures.mdf");
    ASSERT_TRUE(db->Write(path));
    std::unique_ptr<ferrox::CPageSourceBinding> failing;
    if (c.eDamage == EDamage::kUnreadable)
        failing = std::make_unique<ferrox::CPageSourceBinding>(
            ferrox::Utf8ToUtf16(path),
            std::make_shared<CFailingSource>(ferrox::OpenPageSource(ferrox::Utf8ToUtf16(path)), target));

    for (bool partial : {false, true}) {
        SCOPED_TRACE(partial ? "--partial-values" : "NULL");
        clitest::CTempFolder out;
        const STOutcome o = Recover(path, out, partial);
        EXPECT_EQ(o.nCode, tarnwick::kExitIncomplete);
        EXPECT_EQ(o.table["damage"]["values_damaged"].dValue, 1);
        EXPECT_EQ(o.table["damage"]["rows_damaged"].dValue, 1);
        ASSERT_EQ(o.csvRows.size(), 3u);
        EXPECT_EQ(o.csvRows[0], "1," + Hex(Bytes(300, 'x')));
        EXPECT_EQ(o.csvRows[2], "3," + Hex(Bytes(200, 'y')));
        // Only a tree keeps a part: its first fragment, before the lost one.
        const bool kept = partial && c.eForm != EForm::kRowOverflow;
        EXPECT_EQ(o.csvRows[1], kept ? "2," + Hex(Bytes(kFragment, 'A')) : "2,");
        const std::string named = "row 2 (ID 2): Picture: ";
        EXPECT_NE(o.strReport.find(named), std::string::npos) << o.strReport;
        const std::string written = kept ? "; written in part: its first 8000 of 20000 bytes" : "; written as NULL";
        EXPECT_NE(o.strReport.find(written), std::string::npos) << o.strReport;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DamagedLongValues,
    ::testing::Values(STCase{"Text2000Zeroed", ELayout::k2000, EForm::kTextTree, EDamage::kZeroed},
                      STCase{"Text2000OtherKind", ELayout::k2000, EForm::kTextTree, EDamage::kOtherKind},
                      STCase{"Text2000OtherObject", ELayout::k2000, EForm::kTextTree, EDamage::kOtherObject},
                      STCase{"Text2000WrongType", ELayout::k2000, EForm::kTextTree, EDamage::kWrongType},
                      STCase{"Text2000Unreadable", ELayout::k2000, EForm::kTextTree, EDamage::kUnreadable},
                      STCase{"Text2000PastEnd", ELayout::k2000, EForm::kTextTree, EDamage::kPastEnd},
                      STCase{"Text2005OtherObject", ELayout::k2005, EForm::kTextTree, EDamage::kOtherObject},
                      STCase{"Max2005Zeroed", ELayout::k2005, EForm::kMaxTree, EDamage::kZeroed},
                      STCase{"Max2005OtherObject", ELayout::k2005, EForm::kMaxTree, EDamage::kOtherObject},
                      STCase{"Max2008OtherKind", ELayout::k2008, EForm::kMaxTree, EDamage::kOtherKind},
                      STCase{"Max2008Unreadable", ELayout::k2008, EForm::kMaxTree, EDamage::kUnreadable},
                      STCase{"Max2008PastEnd", ELayout::k2008, EForm::kMaxTree, EDamage::kPastEnd},
                      STCase{"Overflow2005Zeroed", ELayout::k2005, EForm::kRowOverflow, EDamage::kZeroed},
                      STCase{"Overflow2005OtherObject", ELayout::k2005, EForm::kRowOverflow, EDamage::kOtherObject},
                      STCase{"Overflow2008WrongType", ELayout::k2008, EForm::kRowOverflow, EDamage::kWrongType},
                      STCase{"Overflow2008PastEnd", ELayout::k2008, EForm::kRowOverflow, EDamage::kPastEnd}),
    [](const ::testing::TestParamInfo<STCase>& info) { return std::string(info.param.pszName); });
