#include "catalog/DatabaseFiles.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "api/EngineFlags.h"
#include "catalog/FileCatalogFormat.h"
#include "catalog/SqlDataContainer.h"
#include "catalog/SqlTable.h"
#include "pages/ByteOrder.h"
#include "pages/HeaderCensus.h"
#include "pages/PageFormat.h"
#include "pages/PfsMap.h"
#include "platform/TextCodec.h"
#include "salvage/SampledRecord.h"

namespace ferrox {

namespace {

namespace fs = std::filesystem;
using namespace filecatalog;

// A field of the record's fixed part by its offset in the record; 0 when the part is shorter.
uint32_t FixedU32(const STSampledRecord& r, uint32_t offset) {
    return LoadU32At(r.fixed.data(), r.fixed.size(), offset - record::kFixedStart);
}
uint16_t FixedU16(const STSampledRecord& r, uint32_t offset) {
    return LoadU16At(r.fixed.data(), r.fixed.size(), offset - record::kFixedStart);
}

std::u16string WideText(const uint8_t* bytes, size_t size) {
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(LoadU16(bytes + i)));
    return text;
}

// nchar columns are padded with blanks.
std::u16string FixedWideText(const STSampledRecord& r, uint32_t offset, uint32_t chars) {
    const size_t at = offset - record::kFixedStart;
    if (at + 2 * chars > r.fixed.size()) return {};
    std::u16string text = WideText(r.fixed.data() + at, 2 * chars);
    while (!text.empty() && (text.back() == u' ' || text.back() == 0)) text.pop_back();
    return text;
}

enum class ECatalogTable { kNone, kSysFiles1, kFileList };

// Which table of the file catalog a data page's header names.
ECatalogTable CatalogTableOf(const STPageHeaderFields& f) {
    if (f.nHeaderWord != page::kDataPage || f.nSlotCount == 0) return ECatalogTable::kNone;
    // Offset 6 is 0 on every 2000 data page and on the pages of 2005 system base tables of
    // sysfiles1; user tables' pages carry 256 and more there.
    if (f.nObjectId == kSysFiles1Id && f.nIndexId2005Hi == 0) return ECatalogTable::kSysFiles1;
    if ((f.nObjectId == kSysDbFilesId || f.nObjectId == kSysPruFilesId) && f.nIndexId2005Hi == kFilesAllocUnitHi)
        return ECatalogTable::kFileList;
    return ECatalogTable::kNone;
}

void TakeSysFiles1Row(const STSampledRecord& r, std::map<uint16_t, STListedFile>& files) {
    if (r.fixed.size() + record::kFixedStart < kF1RecordEnd) return;
    const uint16_t id = FixedU16(r, kF1FileId);
    if (id == 0) return;
    STListedFile& file = files[id];
    file.nFileId = id;
    file.bLog = file.bLog || (FixedU32(r, kF1Status) & kF1StatusLog) != 0;
    if (file.strLogicalName.empty()) file.strLogicalName = FixedWideText(r, kF1Name, kF1NameChars);
    if (file.strPhysicalName.empty()) file.strPhysicalName = FixedWideText(r, kF1FileName, kF1FileNameChars);
}

void TakeFileListRow(const STSampledRecord& r, std::map<uint16_t, STListedFile>& files) {
    const uint32_t id = FixedU32(r, kPfFileId);
    if (id == 0 || id > UINT16_MAX || r.variable.size() <= kPfPhysicalName) return;
    STListedFile& file = files[static_cast<uint16_t>(id)];
    file.nFileId = static_cast<uint16_t>(id);
    const uint32_t group = FixedU32(r, kPfGroupId);
    file.nFileGroupId = static_cast<uint16_t>(std::min<uint32_t>(group, UINT16_MAX));
    file.bLog = file.bLog || group == 0;
    // The names of this table are kept as they are: they were never padded.
    const auto& logical = r.variable[kPfLogicalName].bytes;
    const auto& physical = r.variable[kPfPhysicalName].bytes;
    file.strLogicalName = WideText(logical.data(), logical.size());
    file.strPhysicalName = WideText(physical.data(), physical.size());
}

std::string Utf8(const std::u16string& text) { return Utf16ToUtf8(text); }

// The file in the folder whose name is the listed one, exactly or (as Windows names are)
// without regard to ASCII case; empty when there is none.
fs::path FindBeside(const fs::path& folder, const std::u16string& listedName) {
    const std::string name = Utf8(listedName);
    std::error_code ec;
    if (fs::is_regular_file(folder / name, ec)) return folder / name;
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return s;
    };
    const std::string wanted = lower(name);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (lower(it->path().filename().string()) == wanted && it->is_regular_file(ec)) return it->path();
    return {};
}

}  // namespace

STFileHeader ReadFileHeader(const CPageReader& reader, uint16_t fileId) {
    STFileHeader header;
    std::vector<uint8_t> bytes(page::kPageSize);
    if (!reader.ReadPage({fileId, 0}, bytes.data())) {
        header.strProblem = "its first page (the file header) cannot be read";
        return header;
    }
    if (LoadU16(bytes.data() + page::kHeaderWord) != page::kFileHeaderPage) {
        header.strProblem = "its first page is no file header page";
        return header;
    }
    STSampledRecord record;
    if (!ParseSampledRecord(bytes.data(), LoadU16(bytes.data() + page::SlotEntryPos(0)), record) ||
        record.variable.size() <= fileheader::kSize ||
        record.variable[fileheader::kBindingId].bytes.size() != fileheader::kBindingIdSize ||
        record.variable[fileheader::kFileId].bytes.size() < 2) {
        header.strProblem = "its file header record cannot be read";
        return header;
    }
    std::copy_n(record.variable[fileheader::kBindingId].bytes.begin(), fileheader::kBindingIdSize,
                header.bindingId.begin());
    const auto& v = record.variable;
    header.nFileId = LoadU16(v[fileheader::kFileId].bytes.data());
    header.nFileGroupId = LoadU16At(v[fileheader::kFileGroupId].bytes.data(), v[fileheader::kFileGroupId].bytes.size(), 0);
    header.nPages = LoadU32At(v[fileheader::kSize].bytes.data(), v[fileheader::kSize].bytes.size(), 0);
    header.bReadable = true;
    return header;
}

std::vector<STListedFile> ReadFileCatalog(const CPageReader& reader, const std::u16string& path) {
    std::map<uint16_t, STListedFile> files;
    CPfsMap allocation(reader);
    std::vector<uint8_t> bytes(page::kPageSize);
    STHeaderQuestion question;
    question.match = [](const STPageHeaderFields& f) { return CatalogTableOf(f) != ECatalogTable::kNone; };
    question.bPrimaryFileOnly = true;
    const bool walked = CHeaderCensus::ForEachMatch(path, reader, question, [&](STPageId id, const STPageHeaderFields& f) {
        // A page no map allocates may be stale: a file removed since.
        if (!allocation.IsAllocated(id) || !reader.ReadPage(id, bytes.data())) return;
        const ECatalogTable table = CatalogTableOf(f);
        const uint32_t slots = LoadU16(bytes.data() + page::kSlotCount);
        for (uint32_t s = 0; s < slots && page::SlotEntryPos(s) >= page::kHeaderSize; ++s) {
            STSampledRecord record;
            if (!ParseSampledRecord(bytes.data(), LoadU16(bytes.data() + page::SlotEntryPos(s)), record)) continue;
            if (table == ECatalogTable::kSysFiles1)
                TakeSysFiles1Row(record, files);
            else
                TakeFileListRow(record, files);
        }
    });
    if (!walked) return {};
    std::vector<STListedFile> listed;
    for (auto& [id, file] : files) listed.push_back(std::move(file));
    return listed;
}

std::u16string ListedFileName(const std::u16string& physicalName) {
    const size_t slash = physicalName.find_last_of(u"\\/");
    std::u16string name = slash == std::u16string::npos ? physicalName : physicalName.substr(slash + 1);
    // A name that would step out of the folder, or that no file system takes, names nothing.
    if (name == u"." || name == u".." || name.find(u'\0') != std::u16string::npos || name.find(u':') != std::u16string::npos)
        return {};
    return name;
}

std::string CheckSecondaryFile(const CPageReader& primary, const std::vector<STListedFile>& listed,
                               const std::u16string& path, uint16_t* fileId) {
    auto source = std::make_shared<CDataFileSource>();
    std::string why;
    // Opened as file 1 for a look at its own header only.
    if (!source->AddFile(kPrimaryFile, path, &why)) return "cannot be opened: " + why;
    const CPageReader reader(source);
    const STFileHeader own = ReadFileHeader(reader);
    if (!own.bReadable) return "is no data file of a SQL Server database: " + own.strProblem;
    if (own.nFileId == kPrimaryFile) return "is a primary data file (file id 1), not a secondary file";
    const auto entry = std::find_if(listed.begin(), listed.end(),
                                    [&](const STListedFile& f) { return f.nFileId == own.nFileId; });
    if (entry != listed.end() && entry->bLog)
        return "is the database's log file (file id " + std::to_string(own.nFileId) + "): it holds no data pages";
    const STFileHeader main = ReadFileHeader(primary);
    if (main.bReadable && main.bindingId != own.bindingId)
        return "belongs to another database: its file header names another database than the primary file's";
    *fileId = own.nFileId;
    return {};
}

bool AssembleDataFiles(CSqlDataContainer* container) {
    // A source bound to the name (the pages of a backup) has the database's files already.
    if (!container || container->HasOwnPageSource() || IsPageSourceBound(container->m_strFilePath))
        return container != nullptr;
    CPageReader primary;
    if (!primary.Open(container->m_strFilePath)) return false;
    const std::vector<STListedFile> listed = ReadFileCatalog(primary, container->m_strFilePath);
    auto source = std::make_shared<CDataFileSource>();
    if (!source->AddFile(kPrimaryFile, container->m_strFilePath)) return false;
    for (const STListedFile& f : listed)
        if (!f.bLog) source->SetListedNames(f.nFileId, f.strLogicalName, f.strPhysicalName, f.nFileGroupId);
    bool more = false;
    std::vector<uint16_t> taken{kPrimaryFile};
    // Files the user named, as the caller checked them.
    for (const std::u16string& path : container->m_secondaryFilePaths) {
        uint16_t id = 0;
        if (!CheckSecondaryFile(primary, listed, path, &id).empty() ||
            std::find(taken.begin(), taken.end(), id) != taken.end() || !source->AddFile(id, path))
            continue;
        taken.push_back(id);
        more = true;
    }
    // The rest beside the primary file, under the file name the catalog gives them.
    const fs::path folder = fs::path(Utf8(container->m_strFilePath)).parent_path();
    for (const STListedFile& f : listed) {
        if (f.bLog || std::find(taken.begin(), taken.end(), f.nFileId) != taken.end()) continue;
        more = true;
        const std::u16string name = ListedFileName(f.strPhysicalName);
        fs::path found = name.empty() ? fs::path() : FindBeside(folder.empty() ? "." : folder, name);
        // Beside a primary file named without a folder, the name is given the same way.
        if (folder.empty() && found.parent_path() == ".") found = found.filename();
        if (found.empty()) {
            source->AddMissingFile(f.nFileId, "not found beside the primary file" +
                                                  (name.empty() ? std::string() : " (looked for " + Utf8(name) + ")"));
            continue;
        }
        uint16_t id = 0;
        const std::u16string candidate = Utf8ToUtf16(found.string());
        const std::string problem = CheckSecondaryFile(primary, listed, candidate, &id);
        if (!problem.empty() || id != f.nFileId) {
            source->AddMissingFile(f.nFileId, found.filename().string() + " beside the primary file " +
                                                  (problem.empty() ? "is file " + std::to_string(id) + " of the database"
                                                                   : problem));
            continue;
        }
        if (!source->AddFile(f.nFileId, candidate)) source->AddMissingFile(f.nFileId, "cannot be opened");
        taken.push_back(f.nFileId);
    }
    if (more) container->SetPageSource(std::move(source));
    return true;
}

namespace {

// The table's pages in the file and the catalog's data pages of its units mapped from there; 
// whether anything of its storage lies in the file at all.
bool TableLossIn(const CSqlTable& table, const STSourceFile& file, STTableLoss* loss) {
    const uint16_t id = file.nFileId;
    bool touched = file.nFileGroupId != 0 && (table.GetFileGroupId() == file.nFileGroupId ||
                                              table.GetTextFileGroupId() == file.nFileGroupId);
    uint64_t listed = 0;
    for (const STPageId& p : table.GetPageList().GetPages())
        if (!p.IsNull() && p.nFile == id) ++listed;
    uint64_t mapped = 0;
    if (table.GetFirstIAMPage().nFile == id && !table.GetFirstIAMPage().IsNull())
        mapped += uint64_t(std::max(table.GetDataPages(), 0));
    for (const STTablePartition& partition : table.GetLaterPartitions()) {
        if (file.nFileGroupId != 0 && partition.nFileGroupId == file.nFileGroupId) touched = true;
        if (!partition.firstIAMPage.IsNull() && partition.firstIAMPage.nFile == id)
            mapped += uint64_t(std::max(partition.nDataPages, 0));
    }
    touched = touched || listed != 0 || mapped != 0;
    loss->pTable = &table;
    loss->nPages = std::max(listed, mapped);
    loss->nRows = table.GetCatalogRecords() > table.GetRecords() ? table.GetCatalogRecords() - table.GetRecords() : 0;
    return touched;
}

}  // namespace

std::vector<STMissingFile> DescribeMissingFiles(const CSqlDataContainer& container) {
    std::vector<STMissingFile> missing;
    const std::shared_ptr<const CPageSource> source = container.GetPageSource();
    if (!source) return missing;
    for (const STSourceFile& file : source->GetFiles()) {
        if (!file.IsMissing()) continue;
        STMissingFile entry{file, {}};
        for (const CSqlObject* o = container.m_pObjectList ? container.m_pObjectList->m_pHead : nullptr; o;
             o = o->m_pNext) {
            const auto* table = dynamic_cast<const CSqlTable*>(o);
            STTableLoss loss;
            if (table && table->GetObjType() == u"U " && TableLossIn(*table, file, &loss)) entry.tables.push_back(loss);
        }
        missing.push_back(std::move(entry));
    }
    return missing;
}

std::string DescribeSourceFile(const STSourceFile& file) {
    std::string text = "file " + std::to_string(file.nFileId);
    std::string names = Utf8(file.strLogicalName);
    if (!file.strListedPath.empty()) names += (names.empty() ? "" : ", ") + Utf8(file.strListedPath);
    return names.empty() ? text : text + " (" + names + ")";
}

}  // namespace ferrox
