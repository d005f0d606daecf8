#include <gtest/gtest.h>

#include "CliTestSupport.h"
#include "MiniJson.h"
#include "PageCensus.h"
#include "PageIds.h"
#include "pages/PageReader.h"
#include "platform/TextCodec.h"

using namespace tarnwick;
using namespace pageids;
namespace page = ferrox::page;

namespace {

// 20 pages: file header, PFS, GAM, SGAM, boot, two IAM pages, data and index pages of two
// objects (one data page torn), zeroed pages elsewhere, then 1000 bytes of a cut last page.
clitest::CPageImage MakeImage(uint16_t dbiVersion) {
    clitest::CPageImage image(20);
    image.SetHeader(0, page::kFileHeaderPage, 0);
    image.SetHeader(1, page::kPfsPage, 99);
    image.SetHeader(2, page::kGamPage, 99);
    image.SetHeader(3, page::kSgamPage, 99);
    image.SetBootPage(dbiVersion);
    image.SetHeader(10, page::kIamPage, 1977, 256);
    image.SetHeader(11, page::kIamPage, 2001, 256);
    for (uint32_t n : {12u, 13u, 14u}) image.SetHeader(n, page::kDataPage, 1977, 256);
    image.SetHeader(15, page::kDataPage, 1977, 0);
    image.SetHeader(16, page::kIndexPage, 2001, 256);
    image.MakeTorn(13);
    image.Truncate(20 * page::kPageSize + 1000);
    return image;
}

STPageCensus CensusOf(const clitest::CPageImage& image, const std::string& path) {
    image.Write(path);
    ferrox::CPageReader file;
    EXPECT_TRUE(file.Open(ferrox::Utf8ToUtf16(path)));
    return TakePageCensus(file, path);
}

TEST(PageCensus, CountsPagesByTypeAndOwner) {
    clitest::CTempFolder temp;
    const STPageCensus census = CensusOf(MakeImage(539), temp.File("db.mdf"));
    EXPECT_EQ(census.nWholePages, 20u);
    EXPECT_EQ(census.nShortTailBytes, 1000u);
    EXPECT_EQ(census.nUnreadablePages, 0u);
    EXPECT_EQ(census.nTornRepaired, 1u);
    ASSERT_TRUE(census.boot.bReadable);
    EXPECT_EQ(census.boot.nDbiVersion, 539);

    const std::map<uint16_t, uint32_t> types = {
        {0, 8}, {page::kDataPage, 4}, {page::kIndexPage, 1}, {page::kIamPage, 2}, {page::kGamPage, 1},
        {page::kSgamPage, 1}, {page::kPfsPage, 1}, {page::kBootPage, 1}, {page::kFileHeaderPage, 1},
    };
    EXPECT_EQ(census.byHeaderWord, types);
    // A 2000 file keys owners by the object id alone: offset 6 is not part of it.
    EXPECT_FALSE(census.bShowIndexIdHigh);
    std::map<uint32_t, uint32_t> owners;
    for (const auto& [owner, count] : census.byOwner) {
        EXPECT_EQ(owner.nIndexIdHigh, 0);
        owners[owner.nObjectId] += count;
    }
    const std::map<uint32_t, uint32_t> expected = {{0, 9}, {99, 4}, {1977, 5}, {2001, 2}};
    EXPECT_EQ(owners, expected);
}

TEST(PageCensus, A2005FileSplitsOwnersByTheWordAtOffset6) {
    clitest::CTempFolder temp;
    const STPageCensus census = CensusOf(MakeImage(611), temp.File("db.mdf"));
    EXPECT_TRUE(census.bShowIndexIdHigh);
    EXPECT_EQ((census.byOwner.at(STPageOwner{1977, 256})), 4u);
    EXPECT_EQ((census.byOwner.at(STPageOwner{1977, 0})), 1u);

    const std::string text = FormatCensusText(census);
    EXPECT_NE(text.find("dbi_version 611"), std::string::npos);
    EXPECT_NE(text.find("1977 / 256: 4"), std::string::npos) << text;
    EXPECT_NE(text.find("Torn pages repaired: 1"), std::string::npos);
    EXPECT_NE(text.find("short last page of 1000 bytes"), std::string::npos);
}

TEST(PageCensus, JsonCarriesTheSameFigures) {
    clitest::CTempFolder temp;
    const std::string path = temp.File("db.mdf");
    MakeImage(611).Write(path);
    const auto run = clitest::Run({"pages", path, "--json"});
    ASSERT_EQ(run.nCode, 0) << run.strErr;
    const testjson::CValue json = testjson::CParser(run.strOut).Parse();
    ASSERT_EQ(json.eKind, testjson::CValue::kObject) << run.strOut;
    EXPECT_EQ(json["file"].strValue, path);
    EXPECT_EQ(json["pages"].dValue, 20);
    EXPECT_EQ(json["dbi_version"].dValue, 611);
    EXPECT_EQ(json["torn_pages_repaired"].dValue, 1);
    EXPECT_EQ(json["short_last_page_bytes"].dValue, 1000);
    double data = 0, owned = 0;
    for (const auto& t : json["by_type"].items)
        if (t["type"].strValue == "data") data = t["pages"].dValue;
    for (const auto& o : json["by_owner"].items)
        if (o["object_id"].dValue == 1977 && o["offset6"].dValue == 256) owned = o["pages"].dValue;
    EXPECT_EQ(data, 4);
    EXPECT_EQ(owned, 4);
}

TEST(PageCensus, FileTooShortForABootPageStillGetsItsCensus) {
    clitest::CTempFolder temp;
    clitest::CPageImage image(3);
    image.SetHeader(0, page::kFileHeaderPage, 0);
    image.Truncate(2 * page::kPageSize + 10);
    image.Write(temp.File("short.mdf"));
    const auto run = clitest::Run({"pages", temp.File("short.mdf")});
    EXPECT_EQ(run.nCode, 0);
    EXPECT_NE(run.strOut.find("2 pages and a short last page of 10 bytes"), std::string::npos) << run.strOut;
    EXPECT_NE(run.strOut.find("too short to hold the boot page"), std::string::npos) << run.strOut;
}

}  // namespace
