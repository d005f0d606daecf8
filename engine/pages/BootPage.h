#pragma once
// The boot page (page 9): which server version wrote the file and the database's default
// collation. The one reader of it, for the engine, the command line and the program alike.
#include <cstdint>
#include <string>

#include "platform/FerroxExport.h"

namespace ferrox {

class CPageReader;

struct STBootPage {
    bool bReadable = false;
    uint16_t nDbiVersion = 0;
    uint16_t nCreateVersion = 0;
    // The default collation id; 0 when the first record is too short to hold it.
    int32_t nCollationId = 0;
    std::string strProblem;  // why it is not readable, in words for the user
};

// Reads page 9 of the primary file (torn bits restored) and its slot 0 record. Never reads
// outside the page.
FERROXU_API STBootPage ReadBootPage(const CPageReader& reader);
// The same for the named database; one whose source cannot be opened is not readable.
FERROXU_API STBootPage ReadBootPage(const std::u16string& path);

}  // namespace ferrox
