#pragma once
// The boot page tells which server version last wrote the file; the command line reads it to
// pick the catalog reader when the user leaves that choice to it.
#include <cstdint>
#include <string>

#include "pages/BootPage.h"
#include "pages/PageReader.h"

namespace tarnwick {

// The boot page as the engine reads it.
using STBootInfo = ferrox::STBootPage;

// The engine's boot page reader.
inline STBootInfo ReadBootInfo(const ferrox::CPageReader& reader) { return ferrox::ReadBootPage(reader); }

enum class EFormatOption { kAuto, k2000, k2005, k2008 };
enum class EFormat { k2000, k2005, k2008 };

struct STFormatChoice {
    bool bOk = false;
    EFormat format = EFormat::k2000;
    bool bFromBootPage = false;
    std::string strMessage;  // the decision, or why no decision could be made
};

// 539 gives SQL Server 2000, 611 and 612 SQL Server 2005, 655 and above SQL Server 2008 or
// later; with an explicit option the boot page only adds a note when it disagrees.
STFormatChoice ChooseFormat(EFormatOption option, const STBootInfo& boot);

const char* GetFormatLabel(EFormat format);        // "2000" / "2005" / "2008"
// "SQL Server 2000" / "SQL Server 2005" / "SQL Server 2008 or later"
const char* GetFormatProductName(EFormat format);
// The product a dbi_version belongs to, for messages ("SQL Server 2008", "a later version").
std::string DescribeDbiVersion(uint16_t version);

}  // namespace tarnwick
