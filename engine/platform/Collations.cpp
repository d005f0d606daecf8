// Where the numbers come from (facts only):
// - Windows collation index and version, and every SQL collation's full id: the output of
//   SELECT COLLATIONPROPERTY(name, 'CollationId'), name, COLLATIONPROPERTY(name, 'LCID') FROM
//   sys.fn_helpcollations() on a SQL Server 2017 instance, kept in the repository
//   ycherkes/OrcaSql, src/OrcaSql.Core/MetaData/TableValuedDictionaries/Collations.cs
//   (3,955 names: 131 Windows designators in all their variants, 77 SQL collations).
// - The code page of each designator's LCID and of each SQL sort order: microsoft/mssql-jdbc,
//   src/main/java/com/microsoft/sqlserver/jdbc/SQLCollation.java (WindowsLocale, SortOrder),
//   checked against tediousjs/tedious, src/collation.ts.
// - The _UTF8 collations of 2019 and later: every designator of version 90 and later in its _SC
//   and _140 forms and in _BIN2, its varchar data in UTF-8 (docs: Collation and Unicode support),
//   their flag taken to be bit 10 (Collations.h: inferred, and the report says so).
// Not covered, for want of a listed id: the deprecated names
// fn_helpcollations no longer lists (Hindi, Macedonian, Korean_Wansung_Unicode,
// Lithuanian_Classic, Azeri_Latin_90, Azeri_Cyrillic_90). Their ids come back empty.
#include "platform/Collations.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace ferrox {

namespace {

constexpr uint32_t kIndexMask = 0xFF;
constexpr uint32_t kSupplementary = 0x100;
constexpr uint32_t kVariationIgnored = 0x200;
constexpr uint32_t kBin2 = 0x800;
constexpr uint32_t kIgnoreCase = 0x1000;
constexpr uint32_t kIgnoreAccent = 0x2000;
constexpr uint32_t kIgnoreKana = 0x4000;
constexpr uint32_t kIgnoreWidth = 0x8000;
constexpr uint32_t kSensitivity = kIgnoreCase | kIgnoreAccent | kIgnoreKana | kIgnoreWidth;
constexpr uint32_t kBin = 0x10000;
constexpr uint32_t kVersionShift = 17;
constexpr uint32_t kVersionMask = 0x7;
constexpr uint32_t kSortOrderShift = 24;
constexpr uint32_t kUtf8 = 0x400;
constexpr uint32_t kUtf8CodePage = 65001;
// Bits 20-23 are set by no collation; an id carrying them is something this table has not
// seen, not a variant to name. Bit 10 is UTF-8's, tested apart.
constexpr uint32_t kKnownWindowsBits =
    kIndexMask | kSupplementary | kVariationIgnored | kBin2 | kSensitivity | kBin | (kVersionMask << kVersionShift);

enum : uint8_t { kNoVersion = 0, kVersion90 = 1, kVersion100 = 2, kVersion140 = 3 };

struct STDesignator {
    uint8_t nVersion;
    uint8_t nIndex;
    const char* pszName;
    uint16_t nCodePage;
};

// Code page 0: Unicode-only, the designator has no 8-bit code page (char columns cannot take it).
constexpr STDesignator kDesignators[] = {
    {kNoVersion, 1, "Arabic", 1256},
    {kNoVersion, 3, "Chinese_Taiwan_Stroke", 950},
    {kNoVersion, 4, "Czech", 1250},
    {kNoVersion, 5, "Danish_Norwegian", 1252},
    {kNoVersion, 7, "Greek", 1253},
    {kNoVersion, 8, "Latin1_General", 1252},
    {kNoVersion, 9, "Traditional_Spanish", 1252},
    {kNoVersion, 10, "Finnish_Swedish", 1252},
    {kNoVersion, 11, "French", 1252},
    {kNoVersion, 12, "Hebrew", 1255},
    {kNoVersion, 13, "Hungarian", 1250},
    {kNoVersion, 14, "Icelandic", 1252},
    {kNoVersion, 16, "Japanese", 932},
    {kNoVersion, 17, "Korean_Wansung", 949},
    {kNoVersion, 19, "Polish", 1250},
    {kNoVersion, 20, "Romanian", 1250},
    {kNoVersion, 21, "Cyrillic_General", 1251},
    {kNoVersion, 22, "Croatian", 1250},
    {kNoVersion, 23, "Slovak", 1250},
    {kNoVersion, 24, "Albanian", 1250},
    {kNoVersion, 25, "Thai", 874},
    {kNoVersion, 26, "Turkish", 1254},
    {kNoVersion, 27, "Ukrainian", 1251},
    {kNoVersion, 28, "Slovenian", 1250},
    {kNoVersion, 29, "Estonian", 1257},
    {kNoVersion, 30, "Latvian", 1257},
    {kNoVersion, 31, "Lithuanian", 1257},
    {kNoVersion, 32, "Vietnamese", 1258},
    {kNoVersion, 36, "Chinese_PRC", 936},
    {kNoVersion, 40, "Modern_Spanish", 1252},
    {kNoVersion, 41, "German_PhoneBook", 1252},
    {kNoVersion, 42, "Hungarian_Technical", 1250},
    {kNoVersion, 43, "Japanese_Unicode", 932},
    {kNoVersion, 45, "Georgian_Modern_Sort", 1252},
    {kNoVersion, 46, "Chinese_PRC_Stroke", 936},
    {kNoVersion, 47, "Chinese_Taiwan_Bopomofo", 950},

    {kVersion90, 48, "Japanese_90", 932},
    {kVersion90, 49, "Chinese_PRC_90", 936},
    {kVersion90, 50, "Chinese_PRC_Stroke_90", 936},
    {kVersion90, 51, "Chinese_Taiwan_Bopomofo_90", 950},
    {kVersion90, 52, "Chinese_Taiwan_Stroke_90", 950},
    {kVersion90, 53, "Indic_General_90", 0},
    {kVersion90, 55, "Kazakh_90", 1251},
    {kVersion90, 56, "Uzbek_Latin_90", 1254},
    {kVersion90, 57, "Tatar_90", 1251},
    {kVersion90, 58, "Macedonian_FYROM_90", 1251},
    {kVersion90, 59, "Syriac_90", 0},
    {kVersion90, 60, "Divehi_90", 0},
    {kVersion90, 62, "Chinese_Hong_Kong_Stroke_90", 950},
    {kVersion90, 64, "Korean_90", 949},

    // _100 reuses the unversioned index of the same language and fills some gaps between them.
    {kVersion100, 1, "Arabic_100", 1256},
    {kVersion100, 2, "Dari_100", 1256},
    {kVersion100, 4, "Czech_100", 1250},
    {kVersion100, 6, "Yakut_100", 1251},
    {kVersion100, 7, "Greek_100", 1253},
    {kVersion100, 8, "Latin1_General_100", 1252},
    {kVersion100, 9, "Traditional_Spanish_100", 1252},
    {kVersion100, 10, "Finnish_Swedish_100", 1252},
    {kVersion100, 11, "French_100", 1252},
    {kVersion100, 12, "Hebrew_100", 1255},
    {kVersion100, 13, "Hungarian_100", 1250},
    {kVersion100, 14, "Icelandic_100", 1252},
    {kVersion100, 15, "Corsican_100", 1252},
    {kVersion100, 18, "Maori_100", 0},
    {kVersion100, 19, "Polish_100", 1250},
    {kVersion100, 20, "Romanian_100", 1250},
    {kVersion100, 21, "Cyrillic_General_100", 1251},
    {kVersion100, 22, "Croatian_100", 1250},
    {kVersion100, 23, "Slovak_100", 1250},
    {kVersion100, 24, "Albanian_100", 1250},
    {kVersion100, 25, "Thai_100", 874},
    {kVersion100, 26, "Turkish_100", 1254},
    {kVersion100, 27, "Ukrainian_100", 1251},
    {kVersion100, 28, "Slovenian_100", 1250},
    {kVersion100, 29, "Estonian_100", 1257},
    {kVersion100, 30, "Latvian_100", 1257},
    {kVersion100, 31, "Lithuanian_100", 1257},
    {kVersion100, 32, "Vietnamese_100", 1258},
    {kVersion100, 37, "Uighur_100", 1256},
    {kVersion100, 38, "Breton_100", 1252},
    {kVersion100, 40, "Modern_Spanish_100", 1252},
    {kVersion100, 41, "German_PhoneBook_100", 1252},
    {kVersion100, 42, "Hungarian_Technical_100", 1250},
    {kVersion100, 45, "Georgian_Modern_Sort_100", 1252},
    {kVersion100, 53, "Indic_General_100", 0},
    {kVersion100, 55, "Kazakh_100", 1251},
    {kVersion100, 56, "Uzbek_Latin_100", 1254},
    {kVersion100, 57, "Tatar_100", 1251},
    {kVersion100, 58, "Macedonian_FYROM_100", 1251},
    {kVersion100, 59, "Syriac_100", 0},
    {kVersion100, 60, "Divehi_100", 0},
    {kVersion100, 63, "Mohawk_100", 1252},
    {kVersion100, 64, "Korean_100", 949},
    {kVersion100, 65, "Chinese_Traditional_Stroke_Count_100", 950},
    {kVersion100, 66, "Chinese_Traditional_Bopomofo_100", 950},
    {kVersion100, 67, "Chinese_Simplified_Pinyin_100", 936},
    {kVersion100, 68, "Chinese_Simplified_Stroke_Order_100", 936},
    {kVersion100, 69, "Chinese_Traditional_Pinyin_100", 950},
    {kVersion100, 70, "Chinese_Traditional_Stroke_Order_100", 950},
    {kVersion100, 71, "Danish_Greenlandic_100", 1252},
    {kVersion100, 72, "Japanese_XJIS_100", 932},
    {kVersion100, 73, "Japanese_Bushu_Kakusu_100", 932},
    {kVersion100, 74, "Norwegian_100", 1252},
    {kVersion100, 75, "Romansh_100", 1252},
    {kVersion100, 76, "Serbian_Latin_100", 1250},
    {kVersion100, 77, "Serbian_Cyrillic_100", 1251},
    {kVersion100, 78, "Bosnian_Latin_100", 1250},
    {kVersion100, 79, "Bosnian_Cyrillic_100", 1251},
    {kVersion100, 80, "Urdu_100", 1256},
    {kVersion100, 81, "Persian_100", 1256},
    {kVersion100, 82, "Mapudungan_100", 1252},
    {kVersion100, 83, "Upper_Sorbian_100", 1252},
    {kVersion100, 84, "Bashkir_100", 1251},
    {kVersion100, 85, "Maltese_100", 0},
    {kVersion100, 86, "Sami_Norway_100", 1252},
    {kVersion100, 87, "Sami_Sweden_Finland_100", 1252},
    {kVersion100, 88, "Turkmen_100", 1250},
    {kVersion100, 89, "Bengali_100", 0},
    {kVersion100, 90, "Assamese_100", 0},
    {kVersion100, 91, "Pashto_100", 0},
    {kVersion100, 92, "Tibetan_100", 0},
    {kVersion100, 93, "Welsh_100", 1252},
    {kVersion100, 94, "Khmer_100", 0},
    {kVersion100, 95, "Lao_100", 0},
    {kVersion100, 96, "Frisian_100", 1252},
    {kVersion100, 97, "Tamazight_100", 1252},
    {kVersion100, 98, "Nepali_100", 0},
    {kVersion100, 99, "Azeri_Latin_100", 1254},
    {kVersion100, 100, "Azeri_Cyrillic_100", 1251},

    {kVersion140, 72, "Japanese_XJIS_140", 932},
    {kVersion140, 73, "Japanese_Bushu_Kakusu_140", 932},
};

struct STSqlCollation {
    uint8_t nSortOrder;
    bool bBin2;  // the CP437 and CP850 BIN2 collations share their BIN twin's sort order
    const char* pszName;
    uint16_t nCodePage;
};

// CP1 in a name means code page 1252.
constexpr STSqlCollation kSqlCollations[] = {
    {30, false, "SQL_Latin1_General_CP437_BIN", 437},
    {30, true, "SQL_Latin1_General_CP437_BIN2", 437},
    {31, false, "SQL_Latin1_General_CP437_CS_AS", 437},
    {32, false, "SQL_Latin1_General_CP437_CI_AS", 437},
    {33, false, "SQL_Latin1_General_Pref_CP437_CI_AS", 437},
    {34, false, "SQL_Latin1_General_CP437_CI_AI", 437},
    {40, false, "SQL_Latin1_General_CP850_BIN", 850},
    {40, true, "SQL_Latin1_General_CP850_BIN2", 850},
    {41, false, "SQL_Latin1_General_CP850_CS_AS", 850},
    {42, false, "SQL_Latin1_General_CP850_CI_AS", 850},
    {43, false, "SQL_Latin1_General_Pref_CP850_CI_AS", 850},
    {44, false, "SQL_Latin1_General_CP850_CI_AI", 850},
    {49, false, "SQL_1xCompat_CP850_CI_AS", 850},
    {51, false, "SQL_Latin1_General_CP1_CS_AS", 1252},
    {52, false, "SQL_Latin1_General_CP1_CI_AS", 1252},
    {53, false, "SQL_Latin1_General_Pref_CP1_CI_AS", 1252},
    {54, false, "SQL_Latin1_General_CP1_CI_AI", 1252},
    {55, false, "SQL_AltDiction_CP850_CS_AS", 850},
    {56, false, "SQL_AltDiction_Pref_CP850_CI_AS", 850},
    {57, false, "SQL_AltDiction_CP850_CI_AI", 850},
    {58, false, "SQL_Scandinavian_Pref_CP850_CI_AS", 850},
    {59, false, "SQL_Scandinavian_CP850_CS_AS", 850},
    {60, false, "SQL_Scandinavian_CP850_CI_AS", 850},
    {61, false, "SQL_AltDiction_CP850_CI_AS", 850},
    {81, false, "SQL_Latin1_General_CP1250_CS_AS", 1250},
    {82, false, "SQL_Latin1_General_CP1250_CI_AS", 1250},
    {83, false, "SQL_Czech_CP1250_CS_AS", 1250},
    {84, false, "SQL_Czech_CP1250_CI_AS", 1250},
    {85, false, "SQL_Hungarian_CP1250_CS_AS", 1250},
    {86, false, "SQL_Hungarian_CP1250_CI_AS", 1250},
    {87, false, "SQL_Polish_CP1250_CS_AS", 1250},
    {88, false, "SQL_Polish_CP1250_CI_AS", 1250},
    {89, false, "SQL_Romanian_CP1250_CS_AS", 1250},
    {90, false, "SQL_Romanian_CP1250_CI_AS", 1250},
    {91, false, "SQL_Croatian_CP1250_CS_AS", 1250},
    {92, false, "SQL_Croatian_CP1250_CI_AS", 1250},
    {93, false, "SQL_Slovak_CP1250_CS_AS", 1250},
    {94, false, "SQL_Slovak_CP1250_CI_AS", 1250},
    {95, false, "SQL_Slovenian_CP1250_CS_AS", 1250},
    {96, false, "SQL_Slovenian_CP1250_CI_AS", 1250},
    {105, false, "SQL_Latin1_General_CP1251_CS_AS", 1251},
    {106, false, "SQL_Latin1_General_CP1251_CI_AS", 1251},
    {107, false, "SQL_Ukrainian_CP1251_CS_AS", 1251},
    {108, false, "SQL_Ukrainian_CP1251_CI_AS", 1251},
    {113, false, "SQL_Latin1_General_CP1253_CS_AS", 1253},
    {114, false, "SQL_Latin1_General_CP1253_CI_AS", 1253},
    {120, false, "SQL_MixDiction_CP1253_CS_AS", 1253},
    {122, false, "SQL_AltDiction2_CP1253_CS_AS", 1253},
    {124, false, "SQL_Latin1_General_CP1253_CI_AI", 1253},
    {129, false, "SQL_Latin1_General_CP1254_CS_AS", 1254},
    {130, false, "SQL_Latin1_General_CP1254_CI_AS", 1254},
    {137, false, "SQL_Latin1_General_CP1255_CS_AS", 1255},
    {138, false, "SQL_Latin1_General_CP1255_CI_AS", 1255},
    {145, false, "SQL_Latin1_General_CP1256_CS_AS", 1256},
    {146, false, "SQL_Latin1_General_CP1256_CI_AS", 1256},
    {153, false, "SQL_Latin1_General_CP1257_CS_AS", 1257},
    {154, false, "SQL_Latin1_General_CP1257_CI_AS", 1257},
    {155, false, "SQL_Estonian_CP1257_CS_AS", 1257},
    {156, false, "SQL_Estonian_CP1257_CI_AS", 1257},
    {157, false, "SQL_Latvian_CP1257_CS_AS", 1257},
    {158, false, "SQL_Latvian_CP1257_CI_AS", 1257},
    {159, false, "SQL_Lithuanian_CP1257_CS_AS", 1257},
    {160, false, "SQL_Lithuanian_CP1257_CI_AS", 1257},
    {183, false, "SQL_Danish_Pref_CP1_CI_AS", 1252},
    {184, false, "SQL_SwedishPhone_Pref_CP1_CI_AS", 1252},
    {185, false, "SQL_SwedishStd_Pref_CP1_CI_AS", 1252},
    {186, false, "SQL_Icelandic_Pref_CP1_CI_AS", 1252},
    {210, false, "SQL_EBCDIC037_CP1_CS_AS", 1252},
    {211, false, "SQL_EBCDIC273_CP1_CS_AS", 1252},
    {212, false, "SQL_EBCDIC277_CP1_CS_AS", 1252},
    {213, false, "SQL_EBCDIC278_CP1_CS_AS", 1252},
    {214, false, "SQL_EBCDIC280_CP1_CS_AS", 1252},
    {215, false, "SQL_EBCDIC284_CP1_CS_AS", 1252},
    {216, false, "SQL_EBCDIC285_CP1_CS_AS", 1252},
    {217, false, "SQL_EBCDIC297_CP1_CS_AS", 1252},
    {218, false, "SQL_EBCDIC277_2_CP1_CS_AS", 1252},
    {219, false, "SQL_EBCDIC1141_CP1_CS_AS", 1252},
};

std::optional<STCollation> DescribeSqlCollation(uint32_t id) {
    const uint32_t order = id >> kSortOrderShift;
    const bool bin2 = (id & kBin2) != 0;
    const auto it = std::find_if(std::begin(kSqlCollations), std::end(kSqlCollations),
                                 [&](const STSqlCollation& c) { return c.nSortOrder == order && c.bBin2 == bin2; });
    if (it == std::end(kSqlCollations)) return std::nullopt;
    return STCollation{it->pszName, it->nCodePage};
}

// Flag combinations fn_helpcollations never lists are refused, so a damaged id is not named.
bool IsListedCombination(uint32_t id, uint32_t version) {
    if ((id & ~kKnownWindowsBits) != 0 || version > kVersion140) return false;
    const bool bin = (id & kBin) != 0;
    const bool bin2 = (id & kBin2) != 0;
    if (bin || bin2) return !(bin && bin2) && (id & (kSensitivity | kSupplementary | kVariationIgnored)) == 0;
    if (version == kVersion140) return (id & kSupplementary) != 0;
    if (id & kVariationIgnored) return false;
    return version != kNoVersion || (id & kSupplementary) == 0;
}

// UTF-8 is given to the collations that handle supplementary characters (_SC, every _140) and to
// the BIN2 ones of version 90 and later; none of the older or BIN forms has it.
bool CanBeUtf8(uint32_t id, uint32_t version) {
    if (version == kNoVersion || (id & kBin) != 0) return false;
    return (id & kBin2) != 0 || (id & kSupplementary) != 0;
}

}  // namespace

std::optional<STCollation> DescribeCollation(int32_t collationId) {
    const uint32_t raw = static_cast<uint32_t>(collationId);
    if (raw >> kSortOrderShift) return DescribeSqlCollation(raw);

    const bool utf8 = (raw & kUtf8) != 0;
    const uint32_t id = raw & ~kUtf8;
    const uint32_t version = (id >> kVersionShift) & kVersionMask;
    if (!IsListedCombination(id, version) || (utf8 && !CanBeUtf8(id, version))) return std::nullopt;
    const uint32_t index = id & kIndexMask;
    const auto it = std::find_if(std::begin(kDesignators), std::end(kDesignators),
                                 [&](const STDesignator& d) { return d.nVersion == version && d.nIndex == index; });
    if (it == std::end(kDesignators)) return std::nullopt;

    std::string name = it->pszName;
    if (id & kBin2)
        name += "_BIN2";
    else if (id & kBin)
        name += "_BIN";
    else {
        name += (id & kIgnoreCase) ? "_CI" : "_CS";
        name += (id & kIgnoreAccent) ? "_AI" : "_AS";
        if (!(id & kIgnoreKana)) name += "_KS";
        if (!(id & kIgnoreWidth)) name += "_WS";
        // _140 collations handle supplementary characters without saying so in the name.
        if (version == kVersion140) {
            if (!(id & kVariationIgnored)) name += "_VSS";
        } else if (id & kSupplementary) {
            name += "_SC";
        }
    }
    if (utf8) return STCollation{std::move(name) + "_UTF8", kUtf8CodePage, true};
    return STCollation{std::move(name), it->nCodePage};
}

}  // namespace ferrox
