#include "PageCensus.h"

#include <cstdio>
#include <sstream>
#include <vector>

#include "JsonDocument.h"
#include "pages/ByteOrder.h"
#include "pages/PageReader.h"
#include "pages/TornBits.h"
#include "pages/PageChecksum.h"
#include "pages/PageFormat.h"

namespace tarnwick {

using namespace ferrox;

namespace {

constexpr uint16_t kFirst2005Version = 611;

std::string Hex16(uint16_t value) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%04X", value);
    return buf;
}

}  // namespace

std::string GetPageTypeName(uint16_t headerWord) {
    switch (headerWord) {
        case page::kDataPage: return "data";
        case page::kIndexPage: return "index";
        case page::kTextMixPage: return "text mix";
        case page::kTextTreePage: return "text tree";
        case page::kSortPage: return "sort";
        case page::kGamPage: return "GAM";
        case page::kSgamPage: return "SGAM";
        case page::kIamPage: return "IAM";
        case page::kPfsPage: return "PFS";
        case page::kBootPage: return "boot";
        case page::kFileHeaderPage: return "file header";
        case page::kDiffMapPage: return "differential map";
        case page::kBulkMapPage: return "bulk-change map";
        case 0: return "zeroed";
        default: return std::string();
    }
}

STPageCensus TakePageCensus(const CPageReader& reader, const std::string& path) {
    STPageCensus census;
    census.strPath = path;
    census.nFileSize = reader.GetSize();
    census.nWholePages = reader.GetPageCount();
    census.nShortTailBytes = static_cast<uint32_t>(census.nFileSize % page::kPageSize);
    census.boot = ReadBootInfo(reader);
    census.bShowIndexIdHigh = census.boot.bReadable && census.boot.nDbiVersion >= kFirst2005Version;

    std::vector<uint8_t> bytes(page::kPageSize);
    for (uint32_t n = 0; n < census.nWholePages; ++n) {
        // The same steps as CPageReader::ReadPage, taken one by one so a repaired page is counted.
        if (reader.ReadRun(STPageId::Primary(n), 1, bytes.data()) != 1) {
            ++census.nUnreadablePages;
            continue;
        }
        if (HasTornBits(bytes.data()) && RestoreTornBits(bytes.data())) ++census.nTornRepaired;
        const uint16_t word = LoadU16(bytes.data() + page::kHeaderWord);
        if (!GetPageTypeName(word).empty() && word != 0) {
            const EPageCheck check = CheckPage(bytes.data());
            if (check == EPageCheck::kPassed) ++census.nChecksumPassed;
            if (check == EPageCheck::kFailed) ++census.nChecksumFailed;
        }
        ++census.byHeaderWord[word];
        STPageOwner owner;
        owner.nObjectId = LoadU32(bytes.data() + page::kObjectId);
        if (census.bShowIndexIdHigh) owner.nIndexIdHigh = LoadU16(bytes.data() + page::kIndexId2005Hi);
        ++census.byOwner[owner];
    }
    return census;
}

std::string FormatCensusText(const STPageCensus& census) {
    std::ostringstream out;
    out << "File: " << census.strPath << "\n";
    out << "Size: " << census.nFileSize << " bytes, " << census.nWholePages << " pages";
    if (census.nShortTailBytes) out << " and a short last page of " << census.nShortTailBytes << " bytes";
    out << "\n";
    if (census.boot.bReadable)
        out << "Boot page: dbi_version " << census.boot.nDbiVersion << " (" << DescribeDbiVersion(census.boot.nDbiVersion)
            << "), created by version " << census.boot.nCreateVersion << "\n";
    else
        out << "Boot page: " << census.boot.strProblem << "\n";
    out << "Torn pages repaired: " << census.nTornRepaired << "\n";
    out << "Page checksums: " << census.nChecksumPassed << " passed, " << census.nChecksumFailed << " failed\n";
    out << "Unreadable pages: " << census.nUnreadablePages << "\n";
    out << "Pages by type:\n";
    for (const auto& [word, count] : census.byHeaderWord) {
        const std::string name = GetPageTypeName(word);
        out << "  " << Hex16(word) << "  " << (name.empty() ? "unknown" : name) << ": " << count << "\n";
    }
    out << "Pages by owner (object id at header offset 24";
    if (census.bShowIndexIdHigh) out << ", word at offset 6";
    out << "):\n";
    for (const auto& [owner, count] : census.byOwner) {
        out << "  " << owner.nObjectId;
        if (census.bShowIndexIdHigh) out << " / " << owner.nIndexIdHigh;
        out << ": " << count << "\n";
    }
    return out.str();
}

std::string FormatCensusJson(const STPageCensus& census) {
    JsonDocument json = JsonDocument::object();
    json["file"] = census.strPath;
    json["size"] = census.nFileSize;
    json["pages"] = census.nWholePages;
    json["short_last_page_bytes"] = census.nShortTailBytes;
    json["unreadable_pages"] = census.nUnreadablePages;
    json["torn_pages_repaired"] = census.nTornRepaired;
    json["checksum_passed_pages"] = census.nChecksumPassed;
    json["checksum_failed_pages"] = census.nChecksumFailed;
    if (census.boot.bReadable) {
        json["dbi_version"] = census.boot.nDbiVersion;
        json["dbi_create_version"] = census.boot.nCreateVersion;
    } else {
        json["dbi_version"] = nullptr;
        json["boot_page_problem"] = census.boot.strProblem;
    }
    json["by_type"] = JsonDocument::array();
    for (const auto& [word, count] : census.byHeaderWord)
        json["by_type"].push_back({{"header_word", word}, {"type", GetPageTypeName(word)}, {"pages", count}});
    json["by_owner"] = JsonDocument::array();
    for (const auto& [owner, count] : census.byOwner) {
        JsonDocument entry = {{"object_id", owner.nObjectId}};
        if (census.bShowIndexIdHigh) entry["offset6"] = owner.nIndexIdHigh;
        entry["pages"] = count;
        json["by_owner"].push_back(entry);
    }
    return DumpJson(json);
}

}  // namespace tarnwick
