// Collation names and code pages from the ids the catalog stores. The expected names and ids are
// fn_helpcollations output (COLLATIONPROPERTY(name, 'CollationId')); an id no listed collation
// carries stays unnamed rather than guessed.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <set>

#include "CollationNames.h"
#include "platform/CodePageTable.h"
#include "platform/Collations.h"

namespace {

struct STCase {
    int32_t nId;
    const char* pszName;  // null: no collation
    uint32_t nCodePage;
};

void ExpectCases(const STCase* begin, const STCase* end) {
    for (const STCase* c = begin; c != end; ++c) {
        const std::optional<ferrox::STCollation> collation = ferrox::DescribeCollation(c->nId);
        const std::optional<std::string> name = tarnwick::GetCollationName(c->nId);
        if (!c->pszName) {
            EXPECT_FALSE(collation.has_value()) << c->nId << " " << (collation ? collation->strName : "");
            EXPECT_FALSE(name.has_value()) << c->nId;
            continue;
        }
        ASSERT_TRUE(collation.has_value()) << c->nId << " " << c->pszName;
        EXPECT_EQ(collation->strName, c->pszName) << c->nId;
        EXPECT_EQ(collation->nCodePage, c->nCodePage) << c->pszName;
        EXPECT_EQ(name, std::optional<std::string>(c->pszName)) << c->nId;
    }
}

}  // namespace

TEST(CollationNames, IdsOfRealFiles) {
    const STCase kCases[] = {
        {872468488, "SQL_Latin1_General_CP1_CI_AS", 1252}, {53284, "Chinese_PRC_CI_AS", 936},
        {53288, "Modern_Spanish_CI_AS", 1252},             {20516, "Chinese_PRC_CI_AS_WS", 936},
        {61448, "Latin1_General_CI_AI", 1252},             {53256, "Latin1_General_CI_AS", 1252},
    };
    ExpectCases(std::begin(kCases), std::end(kCases));
}

TEST(CollationNames, WindowsCollationsAcrossFamiliesAndVersions) {
    const STCase kCases[] = {
        {53259, "French_CI_AS", 1252},
        {53269, "Cyrillic_General_CI_AS", 1251},
        {53274, "Turkish_CI_AS", 1254},
        {53280, "Vietnamese_CI_AS", 1258},
        {53264, "Japanese_CI_AS", 932},
        {53265, "Korean_Wansung_CI_AS", 949},
        {53251, "Chinese_Taiwan_Stroke_CI_AS", 950},
        {53255, "Greek_CI_AS", 1253},
        {53260, "Hebrew_CI_AS", 1255},
        {53249, "Arabic_CI_AS", 1256},
        {53279, "Lithuanian_CI_AS", 1257},
        {53273, "Thai_CI_AS", 874},
        {53252, "Czech_CI_AS", 1250},
        {49171, "Polish_CS_AS", 1250},
        {1, "Arabic_CS_AS_KS_WS", 1256},
        {65560, "Albanian_BIN", 1250},
        {2072, "Albanian_BIN2", 1250},
        {12334, "Chinese_PRC_Stroke_CI_AI_KS_WS", 936},
        {41001, "German_PhoneBook_CS_AI_KS", 1252},
        {53291, "Japanese_Unicode_CI_AS", 932},
        // _90: its own indexes, version 1 in bits 17-19
        {135472, "Japanese_90_CI_AS_KS_WS_SC", 932},
        {196670, "Chinese_Hong_Kong_Stroke_90_BIN", 950},
        {184378, "Macedonian_FYROM_90_CI_AS", 1251},
        // _100: the unversioned index again, or one of its own
        {315400, "Latin1_General_100_CI_AS", 1252},
        {315656, "Latin1_General_100_CI_AS_SC", 1252},
        {264200, "Latin1_General_100_BIN2", 1252},
        {278848, "Korean_100_CS_AS_WS_SC", 949},
        {315394, "Dari_100_CI_AS", 1256},
        {323684, "Azeri_Cyrillic_100_CI_AI", 1251},
        {315470, "Bosnian_Latin_100_CI_AS", 1250},
        // _140: supplementary characters implied, _VSS when variation selectors count
        {447304, "Japanese_XJIS_140_CI_AS", 932},
        {393544, "Japanese_XJIS_140_CS_AS_KS_WS_VSS", 932},
        {458825, "Japanese_Bushu_Kakusu_140_BIN", 932},
        {395336, "Japanese_XJIS_140_BIN2", 932},
        // Unicode-only designators: no 8-bit code page
        {184373, "Indic_General_90_CI_AS", 0},
        {315481, "Bengali_100_CI_AS", 0},
        {315477, "Maltese_100_CI_AS", 0},
    };
    ExpectCases(std::begin(kCases), std::end(kCases));
}

TEST(CollationNames, SqlCollations) {
    const STCase kCases[] = {
        {1359003656, "SQL_Latin1_General_CP1250_CS_AS", 1250},
        {503382024, "SQL_Latin1_General_CP437_BIN", 437},
        {503318536, "SQL_Latin1_General_CP437_BIN2", 437},
        {536924168, "SQL_Latin1_General_CP437_CI_AS", 437},
        {671090696, "SQL_Latin1_General_CP850_BIN2", 850},
        {822136840, "SQL_1xCompat_CP850_CI_AS", 850},
        {855687176, "SQL_Latin1_General_CP1_CS_AS", 1252},
        {1795211291, "SQL_Ukrainian_CP1251_CS_AS", 1251},
        {2080436232, "SQL_Latin1_General_CP1253_CI_AI", 1253},
        {-2113875942, "SQL_Latin1_General_CP1254_CI_AS", 1254},
        {-1979658232, "SQL_Latin1_General_CP1255_CI_AS", 1255},
        {-1862221816, "SQL_Latin1_General_CP1256_CS_AS", 1256},
        {-1610559457, "SQL_Lithuanian_CP1257_CI_AS", 1257},
        {-1224683515, "SQL_Danish_Pref_CP1_CI_AS", 1252},
        {-620707799, "SQL_EBCDIC1141_CP1_CS_AS", 1252},
    };
    ExpectCases(std::begin(kCases), std::end(kCases));
}

TEST(CollationNames, IdsNoListedCollationCarries) {
    const STCase kCases[] = {
        {0, nullptr, 0},
        {0xD0FF, nullptr, 0},                 // no designator 255
        {0xD002, nullptr, 0},                 // index 2 exists as Dari_100 only
        {0x2D008, nullptr, 0},                // Latin1_General has no _90
        {0x6D108, nullptr, 0},                // nor a _140
        {0x8D008, nullptr, 0},                // version 4
        {0x4D408, nullptr, 0},                // bit 10: set by no listed collation
        {0x14D108, nullptr, 0},               // bit 20 likewise
        {0xD108, nullptr, 0},                 // _SC on an unversioned collation
        {0x4D208, nullptr, 0},                // variation-selector bit below _140
        {0x6D048, nullptr, 0},                // _140 without its supplementary bit
        {0x10808, nullptr, 0},                // BIN and BIN2 at once
        {0x1D008, nullptr, 0},                // BIN with sensitivity flags
        {0x7F000000, nullptr, 0},             // unknown SQL sort order
        {0x32000000, nullptr, 0},             // a 7.0 sort order, never a collation
        {0x3400D808, nullptr, 0},             // SQL_Latin1_General_CP1_CI_AS has no BIN2 twin
    };
    ExpectCases(std::begin(kCases), std::end(kCases));
}

// Walks every designator (its BIN variant exists in every version) and every SQL sort order:
// each code page a collation can report must have the server's table, and no two ids share a name.
TEST(CollationNames, EveryTableEntryHasAWidenableCodePageAndItsOwnName) {
    std::map<std::string, uint32_t> idsByName;
    std::set<uint32_t> codePages;
    auto visit = [&](uint32_t id) {
        const std::optional<ferrox::STCollation> collation = ferrox::DescribeCollation(static_cast<int32_t>(id));
        if (!collation) return;
        const auto [it, inserted] = idsByName.emplace(collation->strName, id);
        EXPECT_TRUE(inserted) << collation->strName << " from " << id << " and " << it->second;
        codePages.insert(collation->nCodePage);
    };
    for (uint32_t version = 0; version < 8; ++version)
        for (uint32_t index = 0; index < 256; ++index) visit((version << 17) | 0x10000 | index);
    for (uint32_t order = 1; order < 256; ++order) {
        visit(order << 24);
        visit((order << 24) | 0x800);
    }
    EXPECT_EQ(idsByName.size(), 131u + 77u);  // fn_helpcollations: 131 designators, 77 SQL collations
    EXPECT_TRUE(codePages.count(0));
    for (uint32_t codePage : codePages) {
        if (codePage != 0) {
            EXPECT_NE(ferrox::CCodePageTable::For(codePage), nullptr) << codePage;
        }
    }
}

// The _UTF8 collations (2019 and later) under the flag bit the program takes for them: only the
// forms that can be UTF-8 are named, their 8-bit text is UTF-8, and the guess is marked for the
// report; the same bit on a form that cannot be UTF-8 names nothing.
TEST(CollationNames, Utf8CollationsAreNamedAndMarkedAsInferred) {
    constexpr int32_t kUtf8Bit = 0x400;
    const STCase kCases[] = {
        {315656 | kUtf8Bit, "Latin1_General_100_CI_AS_SC_UTF8", 65001},
        {264200 | kUtf8Bit, "Latin1_General_100_BIN2_UTF8", 65001},
        {447304 | kUtf8Bit, "Japanese_XJIS_140_CI_AS_UTF8", 65001},
        {53256 | kUtf8Bit, nullptr, 0},   // no version: Latin1_General_CI_AS has no UTF-8 form
        {315400 | kUtf8Bit, nullptr, 0},  // a version 100 form without _SC neither
    };
    ExpectCases(std::begin(kCases), std::end(kCases));
    for (const STCase& c : kCases)
        if (c.pszName) EXPECT_TRUE(ferrox::DescribeCollation(c.nId)->bUtf8Inferred) << c.pszName;
    EXPECT_FALSE(ferrox::DescribeCollation(315656)->bUtf8Inferred);
}
