// Whole recovery of one database file: boot page, catalog, data pages, long values, then the
// export of the output folder into a scratch folder. The reader follows the boot page as the
// command line's automatic choice does; a file whose boot page names no version is read as a
// 2000 file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "BootPage.h"
#include "FuzzSupport.h"
#include "api/Interface2K.h"
#include "catalog/SqlDataContainer.h"
#include "export/ExportRecovery.h"
#include "export/SavingState.h"
#include "pages/PageReader.h"
#include "platform/TextCodec.h"

namespace {

void SelectReader(const std::string& path) {
    ferrox::CPageReader reader;
    tarnwick::STFormatChoice choice;
    if (reader.Open(ferrox::Utf8ToUtf16(path)))
        choice = tarnwick::ChooseFormat(tarnwick::EFormatOption::kAuto, tarnwick::ReadBootInfo(reader));
    if (choice.bOk && choice.format == tarnwick::EFormat::k2008)
        CInterface2K::SetFileVersion2008();
    else
        CInterface2K::SetFileVersion(choice.bOk && choice.format == tarnwick::EFormat::k2005);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& scratch = fuzzsupport::ScratchFolder();
    const std::string input = scratch + "/input.mdf";
    const std::string output = scratch + "/out";
    if (!fuzzsupport::WriteWholeFile(input, data, size)) return 0;
    fuzzsupport::RemoveTree(output);
    std::filesystem::create_directories(output);

    SelectReader(input);
    // The search for deleted rows reads what a plain recovery reads and then free space and
    // freed pages: on, every path of the recovery is taken.
    CInterface2K::SetRecoverDeletedRows(true);
    {
        CSqlDataContainer container;
        container.m_strFilePath = ferrox::Utf8ToUtf16(input);
        CInterface2K().ParseFile(&container);
        g_bSavingStopped = false;
        std::u16string folder;
        std::string error;
        ExportRecovery(&container, ferrox::Utf8ToUtf16(output), &folder, &error);
    }  // the container removes the record store and long-value files it made
    fuzzsupport::RemoveTree(output);
    fuzzsupport::EndRun();
    return 0;
}
