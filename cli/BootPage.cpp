#include "BootPage.h"

#include "pages/ServerVersions.h"

namespace tarnwick {

using namespace ferrox;

namespace {

constexpr uint16_t kVersion2000 = 539;
constexpr uint16_t kVersion2005 = 611;
constexpr uint16_t kVersion2005Sp2 = 612;
// 2008 and every later server write the 2008 catalog.
constexpr uint16_t kFirstVersion2008 = 655;

}  // namespace

const char* GetFormatLabel(EFormat format) {
    switch (format) {
    case EFormat::k2008: return "2008";
    case EFormat::k2005: return "2005";
    default: return "2000";
    }
}

const char* GetFormatProductName(EFormat format) {
    switch (format) {
    case EFormat::k2008: return "SQL Server 2008 or later";
    case EFormat::k2005: return "SQL Server 2005";
    default: return "SQL Server 2000";
    }
}

std::string DescribeDbiVersion(uint16_t version) { return ferrox::DescribeDbiVersion(version); }

STFormatChoice ChooseFormat(EFormatOption option, const STBootInfo& boot) {
    STFormatChoice choice;
    const std::string version = boot.bReadable ? std::to_string(boot.nDbiVersion) : std::string();
    if (option != EFormatOption::kAuto) {
        choice.bOk = true;
        choice.format = option == EFormatOption::k2008   ? EFormat::k2008
                        : option == EFormatOption::k2005 ? EFormat::k2005
                                                         : EFormat::k2000;
        const bool agrees = boot.bReadable &&
                            ((choice.format == EFormat::k2000 && boot.nDbiVersion == kVersion2000) ||
                             (choice.format == EFormat::k2005 && (boot.nDbiVersion == kVersion2005 ||
                                                                  boot.nDbiVersion == kVersion2005Sp2)) ||
                             (choice.format == EFormat::k2008 && boot.nDbiVersion >= kFirstVersion2008));
        if (!boot.bReadable)
            choice.strMessage = std::string("reading the file as ") + GetFormatProductName(choice.format) +
                                " as asked (" + boot.strProblem + ")";
        else if (!agrees)
            choice.strMessage = "note: the boot page says dbi_version " + version + " (" +
                                DescribeDbiVersion(boot.nDbiVersion) + "); reading the file as " +
                                GetFormatProductName(choice.format) + " as asked";
        return choice;
    }
    if (!boot.bReadable) {
        choice.strMessage = "cannot choose the format: " + boot.strProblem +
                            "; name it with --format 2000, --format 2005 or --format 2008";
        return choice;
    }
    if (boot.nDbiVersion == kVersion2000) {
        choice.format = EFormat::k2000;
    } else if (boot.nDbiVersion == kVersion2005 || boot.nDbiVersion == kVersion2005Sp2) {
        choice.format = EFormat::k2005;
    } else if (boot.nDbiVersion >= kFirstVersion2008) {
        choice.format = EFormat::k2008;
    } else {
        choice.strMessage = "cannot choose the format: the boot page says dbi_version " + version + " (" +
                            DescribeDbiVersion(boot.nDbiVersion) +
                            "), which is none of 539 (SQL Server 2000), 611/612 (SQL Server 2005) and 655 or above "
                            "(SQL Server 2008 or later); name the format with --format 2000, --format 2005 or "
                            "--format 2008";
        return choice;
    }
    choice.bOk = true;
    choice.bFromBootPage = true;
    choice.strMessage = "format " + std::string(GetFormatLabel(choice.format)) + " chosen: the boot page says dbi_version " +
                        version + " (" + DescribeDbiVersion(boot.nDbiVersion) + ")";
    return choice;
}

}  // namespace tarnwick
