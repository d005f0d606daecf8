// Copies of real backups damaged as ransomware leaves them (128 random bytes of every 128 KB):
// where a stripe takes the file's first block, a set's start block or the data stream's header,
// the backup is still read from the blocks after it; where it hits pages, they are read around
// it. Every loss is named, and the run exits 3.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "CliTestSupport.h"
#include "MiniJson.h"

namespace {

const std::string kRealBak = std::string(TARNWICK_REALDATA_DIR) + "/../realbak/";

// The backup copied with 128 random bytes at first and every 128 KB after it (only there: once).
std::string StripedCopy(const clitest::CTempFolder& temp, const std::string& name, uint64_t first, bool once) {
    std::ifstream in(kRealBak + name, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::mt19937 rng(static_cast<uint32_t>(first));
    for (uint64_t off = first; off + 128 <= bytes.size(); off += once ? bytes.size() : 128 * 1024)
        for (uint64_t b = 0; b < 128; ++b) bytes[off + b] = static_cast<char>(rng());
    const std::string path = temp.File("striped.bak");
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

struct STCase {
    const char* szName;
    const char* szFile;
    uint64_t nFirst;         // the first striped byte
    const char* szLoss;      // a loss line holds this
    const char* szTable;     // a table whose rows come back
    double nRows;
    const char* szDamaged;   // a table whose damaged values are named (or nullptr)
    bool bOnce = false;
};

TEST(DamagedBackupCli, StripedRealBackupsGiveBackTheirRowsAndNameTheDamage) {
    if (!std::ifstream(kRealBak + "706__UGR95__Base-de-datos__pubs.bak")) GTEST_SKIP() << "no real backups in " << kRealBak;
    const char* pubs = "706__UGR95__Base-de-datos__pubs.bak";
    const char* northwind = "655__mikhailtarrasov__SalesReport__Northwind.bak";
    const STCase cases[] = {
        {"tape header", pubs, 0, "its first block", "authors", 26, nullptr},
        {"set start block", pubs, 8192, "the start block of backup set 1 is damaged", "authors", 26, nullptr},
        {"data stream header", pubs, 8192 + 8064, "the data stream header at byte 16360 is damaged", "authors", 26, nullptr},
        // A long value's page hit in its middle: its value is never written as if whole.
        {"long value page", pubs, 9 * 8192 + 4032, "holds a stripe of damaged bytes", "authors", 26, "pub_info"},
        {"pictures", northwind, 8192 + 4032, "holds a stripe of damaged bytes", "Category", 8, "Category"},
        // The compressed file's header alone: its chunks follow it.
        {"compressed header", "852__JoeyCheung__Databases__TSQLV4.bak", 0, "its first block", "OrderDetails", 2155, nullptr, true},
        // The first chunk, which holds the set's blocks up to its data block: the pages after it
        // are taken by their headers, the set's kind and files from its closing configuration.
        {"compressed first chunk", "852__JoeyCheung__Databases__TSQLV4.bak", 8300,
         "the start block of backup set 1 is damaged", "OrderDetails", 2155, nullptr, true},
        {"data block", pubs, 14336, "a data block before byte 16384 is damaged", "authors", 26, nullptr, true},
    };
    for (const STCase& c : cases) {
        SCOPED_TRACE(c.szName);
        clitest::CTempFolder temp;
        const auto run = clitest::RecoverJson(StripedCopy(temp, c.szFile, c.nFirst, c.bOnce));
        EXPECT_EQ(run.nCode, 3) << run.strErr;
        const testjson::CValue& json = run.json;
        bool named = false;
        for (const auto& loss : json["losses"].items) named = named || loss.strValue.find(c.szLoss) != std::string::npos;
        EXPECT_TRUE(named) << c.szLoss;
        std::map<std::string, const testjson::CValue*> tables;
        for (const auto& t : json["tables"].items) tables[t["name"].strValue] = &t;
        ASSERT_TRUE(tables.count(c.szTable));
        EXPECT_EQ((*tables[c.szTable])["decoded_rows"].dValue, c.nRows);
        if (c.szDamaged) {
            ASSERT_TRUE(tables.count(c.szDamaged));
            EXPECT_GT((*tables[c.szDamaged])["damage"]["values_damaged"].dValue +
                          (*tables[c.szDamaged])["damage"]["rows_damaged"].dValue,
                      0);
        }
    }
}

// A stripe that takes a column definition of a table from syscolpars and hits two of its data
// pages as well: its rowset's column rows give the lost column back, and they are held against
// the records of its undamaged pages only (those of the hit pages are read around the damage),
// so its columns keep their names and its rows come back under them.
TEST(DamagedBackupCli, ColumnsRebuiltOverAStripedTableAreCheckedOnItsUndamagedPages) {
    const char* northwind = "655__mikhailtarrasov__SalesReport__Northwind.bak";
    if (!std::ifstream(kRealBak + northwind)) GTEST_SKIP() << "no real backups in " << kRealBak;
    clitest::CTempFolder temp;
    const auto run = clitest::RecoverJson(StripedCopy(temp, northwind, 24576 + 4032, false));
    EXPECT_EQ(run.nCode, 3) << run.strErr;
    const testjson::CValue* details = nullptr;
    for (const auto& t : run.json["tables"].items)
        if (t["name"].strValue == "OrderDetail") details = &t;
    ASSERT_NE(details, nullptr);
    EXPECT_GE((*details)["decoded_rows"].dValue, 2140);
    for (const auto& loss : run.json["losses"].items)
        EXPECT_EQ(loss.strValue.find("inferred from its records"), std::string::npos) << loss.strValue;
    std::vector<std::string> names;
    for (const auto& c : (*details)["columns"].items) names.push_back(c["name"].strValue);
    EXPECT_EQ(names, (std::vector<std::string>{"ID", "OrderID", "ProductID", "UnitPrice", "Quantity", "Column6",
                                               "RowTimeStamp"}));
}

}  // namespace
