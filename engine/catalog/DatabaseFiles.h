#pragma once
// The files a database lives in: what each data file's header page says about it, what the
// primary file's file catalog lists, and the set of data files a recovery reads, the secondary
// files the user named and those found beside the primary file by the names the catalog gives
// them. A file of another database never joins the set.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pages/DataFileSource.h"
#include "pages/PageReader.h"
#include "platform/FerroxExport.h"

class CSqlDataContainer;
class CSqlTable;

namespace ferrox {

// Page 0 of a data file.
struct STFileHeader {
    bool bReadable = false;
    std::array<uint8_t, 16> bindingId{};  // the database's, alike in every file of it
    uint16_t nFileId = 0;
    uint16_t nFileGroupId = 0;
    uint32_t nPages = 0;  // the size the file header gives
    std::string strProblem;  // why it is not readable
};
FERROXU_API STFileHeader ReadFileHeader(const CPageReader& reader, uint16_t fileId = kPrimaryFile);

// A file as the primary file's catalog lists it.
struct STListedFile {
    uint16_t nFileId = 0;
    std::u16string strLogicalName;
    std::u16string strPhysicalName;  // as the server had it, a Windows path as a rule
    uint16_t nFileGroupId = 0;       // 0: not known (2000 keeps it in the file's own header)
    bool bLog = false;
};
// Every file the catalog of the primary file lists (sysfiles1, and sysdbfiles or sysprufiles
// of later versions), by ascending file id. The catalog's pages are found by their headers,
// from the census of path when a scope holds one; an unreadable catalog lists nothing.
FERROXU_API std::vector<STListedFile> ReadFileCatalog(const CPageReader& reader, const std::u16string& path);

// Why the file at path cannot be a secondary file of the database whose primary file the
// reader holds (another database's file, a primary file, a log file, no data file at all);
// empty when it can. *fileId receives the file id it takes.
FERROXU_API std::string CheckSecondaryFile(const CPageReader& primary, const std::vector<STListedFile>& listed,
                                           const std::u16string& path, uint16_t* fileId);

// The file name part of a listed physical name (after its last '\' or '/').
FERROXU_API std::u16string ListedFileName(const std::u16string& physicalName);

// The data files of the container's database: its primary file, the secondary files it was
// given (m_secondaryFilePaths, checked by the caller) and those the file catalog lists that
// lie beside the primary file under their listed names. Files listed but not found, or found
// but of another database, are kept as missing with the reason. Binds the set to the
// container when it holds more than the primary file or lacks a listed one; a container that
// already reads another source (a backup) is left as it is. False when the primary file
// cannot be opened.
FERROXU_API bool AssembleDataFiles(CSqlDataContainer* container);

// What a file the source lacks took with it, per user table that has storage in it (its IAM
// chain, pages or filegroup lead there): the rows of the catalog that were not decoded, and
// the table's pages there (those its page list named, or the catalog's count of the data pages
// of a unit whose map lies in the file).
struct STTableLoss {
    const CSqlTable* pTable = nullptr;
    uint64_t nRows = 0;
    uint64_t nPages = 0;
};
struct STMissingFile {
    STSourceFile file;
    std::vector<STTableLoss> tables;
};
FERROXU_API std::vector<STMissingFile> DescribeMissingFiles(const CSqlDataContainer& container);
// "file 3 (Archive, D:\Data\x.ndf)", as reports name a file of the database.
FERROXU_API std::string DescribeSourceFile(const STSourceFile& file);

}  // namespace ferrox
