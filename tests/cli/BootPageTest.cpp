#include <gtest/gtest.h>

#include "BootPage.h"
#include "CliTestSupport.h"
#include "PageIds.h"
#include "api/EngineFlags.h"
#include "api/Interface2K.h"
#include "pages/PageReader.h"
#include "pages/ServerVersions.h"
#include "platform/TextCodec.h"

using namespace tarnwick;
using namespace pageids;

namespace {

STBootInfo BootOf(clitest::CPageImage& image, clitest::CTempFolder& temp) {
    const std::string path = temp.File("boot.mdf");
    image.Write(path);
    ferrox::CPageReader file;
    EXPECT_TRUE(file.Open(ferrox::Utf8ToUtf16(path)));
    return ReadBootInfo(file);
}

TEST(BootPage, AutoFormatFollowsTheDbiVersion) {
    struct STCase {
        uint16_t version;
        bool bOk;
        EFormat format;
    };
    const STCase cases[] = {
        {539, true, EFormat::k2000}, {611, true, EFormat::k2005}, {612, true, EFormat::k2005},
        {655, true, EFormat::k2008}, {661, true, EFormat::k2008}, {852, true, EFormat::k2008},
        {869, true, EFormat::k2008}, {904, true, EFormat::k2008}, {957, true, EFormat::k2008},
        {998, true, EFormat::k2008}, {1024, true, EFormat::k2008},
        {654, false, EFormat::k2000}, {538, false, EFormat::k2000},
        {0, false, EFormat::k2000},
    };
    clitest::CTempFolder temp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        clitest::CPageImage image(12);
        image.SetBootPage(c.version);
        const STBootInfo boot = BootOf(image, temp);
        ASSERT_TRUE(boot.bReadable) << boot.strProblem;
        EXPECT_EQ(boot.nDbiVersion, c.version);
        const STFormatChoice choice = ChooseFormat(EFormatOption::kAuto, boot);
        EXPECT_EQ(choice.bOk, c.bOk);
        // Either way the message names the value it went by.
        EXPECT_NE(choice.strMessage.find("dbi_version " + std::to_string(c.version)), std::string::npos)
            << choice.strMessage;
        if (c.bOk) {
            EXPECT_EQ(choice.format, c.format);
            EXPECT_TRUE(choice.bFromBootPage);
        } else {
            EXPECT_NE(choice.strMessage.find("--format"), std::string::npos) << choice.strMessage;
        }
    }
}

TEST(BootPage, EveryVersionIsNamedByItsServer) {
    const struct {
        uint16_t version;
        const char* name;
    } cases[] = {
        {539, "SQL Server 2000"},
        {612, "SQL Server 2005"},
        {661, "SQL Server 2008 R2"},
        {706, "SQL Server 2012"},
        {782, "SQL Server 2014"},
        {852, "SQL Server 2016"},
        {869, "SQL Server 2017"},
        {897, "SQL Server 2019"},  // a CTP's
        {904, "SQL Server 2019"},
        {957, "SQL Server 2022"},
        {998, "SQL Server 2025"},
        {870, "a build between SQL Server 2017 and SQL Server 2019"},
        {999, "a version later than SQL Server 2025"},
        {515, "a version older than SQL Server 2000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(DescribeDbiVersion(c.version), c.name);
        EXPECT_EQ(ferrox::IsNewerThanKnown(c.version), c.version > 998);
    }
    // The choice names the server too, not only the reader's family.
    clitest::CTempFolder temp;
    clitest::CPageImage image(12);
    image.SetBootPage(957, 655);
    EXPECT_NE(ChooseFormat(EFormatOption::kAuto, BootOf(image, temp)).strMessage.find("dbi_version 957 (SQL Server 2022)"),
              std::string::npos);
}

TEST(BootPage, UnreadableBootPagesAskForTheFormat) {
    clitest::CTempFolder temp;
    struct STCase {
        const char* name;
        void (*damage)(clitest::CPageImage&);
        const char* problemPart;
    };
    const STCase cases[] = {
        {"file ends before page 9", [](clitest::CPageImage& i) { i.Truncate(9 * 8192 + 100); }, "too short"},
        {"page 9 is another page", [](clitest::CPageImage& i) { i.SetHeader(9, 0x0101, 5); }, "not a boot page"},
        {"slot 0 points into the header",
         [](clitest::CPageImage& i) { ferrox::StoreU16(i.Page(9) + clitest::page::SlotEntryPos(0), 10); },
         "outside the page"},
        {"slot 0 points at the page's end",
         [](clitest::CPageImage& i) { ferrox::StoreU16(i.Page(9) + clitest::page::SlotEntryPos(0), 8190); },
         "outside the page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clitest::CPageImage image(12);
        image.SetBootPage(539);
        c.damage(image);
        const STBootInfo boot = BootOf(image, temp);
        EXPECT_FALSE(boot.bReadable);
        EXPECT_NE(boot.strProblem.find(c.problemPart), std::string::npos) << boot.strProblem;
        const STFormatChoice automatic = ChooseFormat(EFormatOption::kAuto, boot);
        EXPECT_FALSE(automatic.bOk);
        EXPECT_NE(automatic.strMessage.find("--format"), std::string::npos);
        // Naming the format gets past a broken boot page.
        const STFormatChoice named = ChooseFormat(EFormatOption::k2005, boot);
        EXPECT_TRUE(named.bOk);
        EXPECT_EQ(named.format, EFormat::k2005);
    }
}

TEST(BootPage, TornBootPageIsRepairedBeforeItsSlotIsRead) {
    // Slot 0's offset lies in the page's last two bytes, whose low bits a torn write leaves
    // wrong: without the repair the record would be looked for at the wrong place.
    clitest::CTempFolder temp;
    clitest::CPageImage image(12);
    image.SetBootPage(611, 539);
    image.MakeTorn(9);
    const STBootInfo boot = BootOf(image, temp);
    ASSERT_TRUE(boot.bReadable) << boot.strProblem;
    EXPECT_EQ(boot.nDbiVersion, 611);
    EXPECT_EQ(boot.nCreateVersion, 539);

    // A stop that ended the previous recovery in this process is still set when the next
    // file's boot page is probed; the probe must not fail for it.
    CInterface2K().SetStopParsing();
    const STBootInfo afterStop = BootOf(image, temp);
    ferrox::g_bStopParsing = false;
    ASSERT_TRUE(afterStop.bReadable) << afterStop.strProblem;
    EXPECT_EQ(afterStop.nDbiVersion, 611);
}

TEST(BootPage, NamedFormatNotesADisagreeingBootPage) {
    clitest::CTempFolder temp;
    clitest::CPageImage image(12);
    image.SetBootPage(611);
    const STBootInfo boot = BootOf(image, temp);
    const STFormatChoice choice = ChooseFormat(EFormatOption::k2000, boot);
    EXPECT_TRUE(choice.bOk);
    EXPECT_EQ(choice.format, EFormat::k2000);
    EXPECT_FALSE(choice.bFromBootPage);
    EXPECT_NE(choice.strMessage.find("611"), std::string::npos);
    EXPECT_TRUE(ChooseFormat(EFormatOption::k2005, boot).strMessage.empty());
}

TEST(BootPage, RecoverRefusesToGuessAndExitsTwo) {
    clitest::CTempFolder temp;
    clitest::CWorkFolderRedirect redirect(temp.GetPath());
    clitest::CPageImage image(12);
    image.SetBootPage(640);
    image.Write(temp.File("later.mdf"));
    const auto run = clitest::Run({"recover", temp.File("later.mdf")});
    EXPECT_EQ(run.nCode, kExitUsage);
    EXPECT_NE(run.strErr.find("640"), std::string::npos) << run.strErr;
    EXPECT_NE(run.strErr.find("--format 2000, --format 2005 or --format 2008"), std::string::npos) << run.strErr;
    EXPECT_TRUE(run.strOut.empty());
}

}  // namespace
