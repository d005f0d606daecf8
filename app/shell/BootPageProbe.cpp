#include "BootPageProbe.h"

#include "pages/BootPage.h"
#include "platform/TextCodec.h"

namespace tarnwick {

std::optional<uint16_t> ReadDbiVersion(const std::string& path) {
    const ferrox::STBootPage boot = ferrox::ReadBootPage(ferrox::Utf8ToUtf16(path));
    if (!boot.bReadable) return std::nullopt;
    return boot.nDbiVersion;
}

EFileFormat FormatOfVersion(uint16_t version) {
    if (version == 539) return EFileFormat::kSql2000;
    if (version == 611 || version == 612) return EFileFormat::kSql2005;
    if (version >= 655) return EFileFormat::kSql2008;  // 2008 and every later server
    return EFileFormat::kOther;
}

}  // namespace tarnwick
