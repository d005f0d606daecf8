// The CSV output on hand-made catalogs: the exact bytes of quoting, NULL and empty strings,
// the folder and file names, long values streamed from the long-value file, and failures that leave
// no file half written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "CsvReader.h"
#include "ExportExpectations.h"
#include "HandCatalog.h"
#include "OutputFaults.h"
#include "TestFiles.h"
#include "conversion/StorageType.h"
#include "export/CsvOutput.h"
#include "export/ExportRecovery.h"
#include "export/SavingState.h"
#include "export/SqlScriptManager.h"

namespace {

using namespace handcatalog;
using namespace tarnwick::xtype;

class CsvOutput : public ::testing::Test {
protected:
    void SetUp() override {
        g_bSavingStopped = false;
        exporttest::FixScriptClock();
    }
    void TearDown() override {
        CSqlScriptManager::SetTimeForTesting(nullptr);
        g_bSavingStopped = false;
    }
    bool Write() {
        CCsvOutput output(m_catalog.Get());
        m_strError.clear();
        std::u16string folder;
        const bool ok = output.Write(m_folder.Path16(), &folder, &m_strError);
        m_strFolder = ferrox::Utf16ToUtf8(folder);
        m_notes = output.GetNotes();
        return ok;
    }
    std::string File(const std::string& name) const { return ReadBytes(m_strFolder + "/" + name); }

    CTempFolder m_folder;
    CCatalog m_catalog{m_folder};
    std::string m_strError;
    std::string m_strFolder;
    std::vector<std::string> m_notes;
};

// The file's exact bytes: the format is the contract, and a strict reader gives the values back.
TEST_F(CsvOutput, FieldsAreQuotedOnlyWhereNeededAndNullIsNotAnEmptyString) {
    CSqlTable* t = m_catalog.Table(u"T", 10);
    m_catalog.Column(t, u"id", kInt, 4, true);
    m_catalog.Column(t, u"say \"what\", then", kVarChar, 40, false);
    m_catalog.Column(t, u"bin", kVarBinary, 8, false);
    const std::vector<std::string> texts = {"plain", "a,b", "say \"hi\"", "two\r\nlines", "lone\rcr", "lone\nlf",
                                            " spaced ", "\"", "caf\xE9"};
    std::vector<std::vector<STEntry>> rows = {{Int(1), Null(), Null()}, {Int(2), Empty(), Empty()}};
    for (size_t i = 0; i < texts.size(); ++i) rows.push_back({Int(int32_t(3 + i)), Str(texts[i]), Val({0x0A, 0xFF})});
    m_catalog.Rows(t, rows);
    ASSERT_TRUE(Write()) << m_strError;

    const std::string bytes = File("T.csv");
    EXPECT_EQ(bytes,
              "id,\"say \"\"what\"\", then\",bin\r\n"
              "1,,\r\n"
              "2,\"\",\"\"\r\n"
              "3,plain,0AFF\r\n"
              "4,\"a,b\",0AFF\r\n"
              "5,\"say \"\"hi\"\"\",0AFF\r\n"
              "6,\"two\r\nlines\",0AFF\r\n"
              "7,\"lone\rcr\",0AFF\r\n"
              "8,\"lone\nlf\",0AFF\r\n"
              "9, spaced ,0AFF\r\n"
              "10,\"\"\"\",0AFF\r\n"
              "11,caf\xC3\xA9,0AFF\r\n");
    const csvtest::STCsvFile csv = csvtest::Parse(bytes);
    ASSERT_EQ(csv.strError, "");
    ASSERT_EQ(csv.records.size(), texts.size() + 3);
    EXPECT_EQ(csv.records[1][1], std::nullopt);
    EXPECT_EQ(csv.records[2][1], std::optional<std::string>(""));
    for (size_t i = 0; i + 1 < texts.size(); ++i) EXPECT_EQ(csv.records[3 + i][1], texts[i]);
}

TEST_F(CsvOutput, TheFolderIsNamedAsTheOutputFolderAndFilesAsTheDataFiles) {
    CSqlTable* t = m_catalog.Table(u"Orders", 10);
    m_catalog.Column(t, u"a", kInt, 4, false);
    m_catalog.Rows(t, {{Int(1)}});
    CSqlTable* other = m_catalog.Table(u"Orders", 11);
    other->SetOwnerName(u"Sales");
    m_catalog.Column(other, u"a", kInt, 4, false);
    m_catalog.Rows(other, {{Int(2)}});
    // The output folder of the same second takes the name first.
    std::u16string output;
    ASSERT_TRUE(ExportRecovery(m_catalog.Get(), m_folder.Path16(), &output, &m_strError)) << m_strError;
    ASSERT_TRUE(Write()) << m_strError;
    EXPECT_EQ(ferrox::Utf16ToUtf8(output), m_folder.File("Recovered Sales.mdf 07-Dec-25 09.05.07"));
    EXPECT_EQ(m_strFolder, m_folder.File("Recovered Sales.mdf 07-Dec-25 09.05.07_1"));
    EXPECT_EQ(outputfaults::Listing(m_strFolder), (std::vector<std::string>{"Orders.csv", "Sales.Orders.csv"}));
    EXPECT_EQ(File("Sales.Orders.csv"), "a\r\n2\r\n");
}

// The names of the output folder's hostile-name test: every file lies in the folder, named as
// the table's data file is.
TEST_F(CsvOutput, HostileNamesGiveTheDataFilesNames) {
    const std::u16string schema = u"s]'$`% \"x\r\ny";
    const std::pair<std::u16string, std::u16string> tables[] = {
        {u"", u"a]b'c%d\"e/..\\f"}, {u"", u"CON"}, {u"", u"a/b"}, {u"", u"a_b"}, {u"", u"A_B"}, {u"", u""},
        {u"", u".."}, {u"", u"x\r\ny&z"}, {u"", u"$(touch pwned)"}, {u"", u"q\\\"r"}, {u"", u"g\r\nGO\r\nh"},
        {schema, u"t $`"}, {schema, u"a_b"},
    };
    uint32_t id = 10;
    for (const auto& [tableSchema, name] : tables) {
        CSqlTable* t = m_catalog.Table(name, id++);
        t->SetOwnerName(tableSchema);
        m_catalog.Column(t, u"c]\"1\r\n", kVarChar, 20, false);
        m_catalog.Rows(t, {{Str("v\tw\r\nz")}});
    }
    ASSERT_TRUE(Write()) << m_strError;
    EXPECT_EQ(outputfaults::Listing(m_strFolder),
              (std::vector<std::string>{"$(touch pwned).csv", "...csv", "A_B_3.csv", "Rec_Table##0.csv", "_CON.csv",
                                        "a]b'c%d_e_.._f.csv", "a_b.csv", "a_b_2.csv", "g__GO__h.csv", "q__r.csv",
                                        "s]'$`% _x__y.a_b.csv", "s]'$`% _x__y.t $`.csv", "x__y&z.csv"}));
    for (const auto& name : outputfaults::Listing(m_strFolder))
        EXPECT_EQ(File(name), "\"c]\"\"1\r\n\"\r\n\"v\tw\r\nz\"\r\n") << name;
}

// Long values come from the long-value file in pieces of a megabyte: a surrogate pair cut by a
// piece, quotes and line breaks must come out whole.
TEST_F(CsvOutput, LongValuesAreStreamedWhole) {
    std::u16string text(1 << 19, u'a');
    text[(1 << 19) - 1] = u'\xD83D';  // the last code unit of the first piece
    text += u'\xDE00';
    text += u"\"end\",\r\n";
    const std::u16string ntext = m_catalog.SideFile("ntext.side", Utf16Bytes(text));
    const std::u16string image = m_catalog.SideFile("image.side", std::string(3 << 19, '\x5A'));
    const std::u16string empty = m_catalog.SideFile("empty.side", "");
    CSqlTable* t = m_catalog.Table(u"Docs", 10);
    m_catalog.Column(t, u"body", kNText, 16, false);
    m_catalog.Column(t, u"scan", kImage, 16, false);
    m_catalog.Rows(t, {{Side(ntext), Side(image)}, {Side(empty), Side(empty)}, {Side(m_folder.File16("gone")), Null()}});
    ASSERT_TRUE(Write()) << m_strError;

    const csvtest::STCsvFile csv = csvtest::Parse(File("Docs.csv"));
    ASSERT_EQ(csv.strError, "");
    ASSERT_EQ(csv.records.size(), 4u);
    EXPECT_TRUE(csv.records[1][0] == ferrox::Utf16ToUtf8(text)) << "the text differs";
    std::string hex;
    for (int i = 0; i < (3 << 19); ++i) hex += "5A";
    EXPECT_TRUE(csv.records[1][1] == hex) << "the hexadecimal differs";
    EXPECT_EQ(csv.records[2], (csvtest::Record{std::string(), std::string()})) << "empty long values are empty values";
    EXPECT_EQ(csv.records[3], (csvtest::Record{std::nullopt, std::nullopt})) << "a long value past the file's end is NULL";
}

TEST_F(CsvOutput, ComputedColumnsAreLeftOut) {
    CSqlTable* t = m_catalog.Table(u"T", 10);
    m_catalog.Column(t, u"a", kInt, 4, false);
    m_catalog.Column(t, u"twice", kInt, 4, false)->SetComputed(true);
    m_catalog.Column(t, u"b", kInt, 4, false);
    m_catalog.Rows(t, {{Int(1), Null(), Int(2)}});
    ASSERT_TRUE(Write()) << m_strError;
    EXPECT_EQ(File("T.csv"), "a,b\r\n1,2\r\n");
}

// A failure keeps the files finished before it and leaves none half written.
TEST_F(CsvOutput, AFailureLeavesNoFileHalfWritten) {
    CSqlTable* first = m_catalog.Table(u"First", 10);
    m_catalog.Column(first, u"a", kInt, 4, false);
    m_catalog.Rows(first, {{Int(1)}});
    CSqlTable* big = m_catalog.Table(u"Big", 11);
    m_catalog.Column(big, u"a", kVarChar, 100, false);
    m_catalog.Rows(big, std::vector<std::vector<STEntry>>(20000, {Str(std::string(90, 'b'))}));
    big->SetRecords(20000);
    CSqlTable* last = m_catalog.Table(u"Last", 12);
    m_catalog.Column(last, u"a", kInt, 4, false);
    m_catalog.Rows(last, {{Int(3)}});

    {
        outputfaults::CFileSizeLimit limit(256 * 1024);
        EXPECT_FALSE(Write());
    }
    EXPECT_NE(m_strError.find("Big.csv.part"), std::string::npos) << m_strError;
    const std::vector<std::string> finishedAndMarker{"First.csv", "INCOMPLETE.txt"};
    EXPECT_EQ(outputfaults::Listing(m_strFolder), finishedAndMarker);
    // The marker names what the folder lacks, so it is not read as the whole database.
    const std::string marker = ReadBytes(m_strFolder + "/INCOMPLETE.txt");
    EXPECT_NE(marker.find("Written completely:\n  First.csv\n"), std::string::npos) << marker;
    EXPECT_NE(marker.find("Missing or incomplete:\n  Big.csv\n  Last.csv\n"), std::string::npos) << marker;

    ::unlink(ferrox::Utf16ToUtf8(big->m_strRecordStorePath).c_str());
    EXPECT_FALSE(Write());
    EXPECT_NE(m_strError.find("the rows of table [dbo].[Big] cannot be read"), std::string::npos) << m_strError;
    EXPECT_EQ(outputfaults::Listing(m_strFolder), finishedAndMarker);

    g_bSavingStopped = true;
    EXPECT_FALSE(Write());
    EXPECT_EQ(m_strError, "saving was stopped (INCOMPLETE.txt lists what is missing)");
    EXPECT_EQ(outputfaults::Listing(m_strFolder), std::vector<std::string>{"INCOMPLETE.txt"});

    g_bSavingStopped = false;
    m_strError.clear();
    std::u16string folder;
    EXPECT_FALSE(CCsvOutput(m_catalog.Get()).Write(m_folder.File16("missing"), &folder, &m_strError));
    EXPECT_NE(m_strError.find("destination folder does not exist"), std::string::npos) << m_strError;
}

}  // namespace
