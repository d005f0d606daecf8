/*
 * Validates the request, resets the global saving state, has one CSqlScriptManager write the
 * container and turns its result into a bool, a reason and a path.
 */
#include "export/ExportRecovery.h"

#include <sys/stat.h>

#include "catalog/SqlDataContainer.h"
#include "export/SavingState.h"
#include "export/SqlScriptManager.h"
#include "platform/TextCodec.h"

namespace {
bool IsDirectory(const std::u16string& path) {
    struct stat st {};
    return ::stat(ferrox::Utf16ToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

bool ExportRecovery(CSqlDataContainer* container, const std::u16string& destinationFolder,
                    std::u16string* outputFolder, std::string* error, STSaveOutcome* outcome) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // Reset ahead of the checks, so an early failure cannot leave an earlier run's outcome here.
    if (outcome) *outcome = STSaveOutcome{};
    if (!container) return fail("no recovered database to export");
    if (!IsDirectory(destinationFolder))
        return fail("destination folder does not exist: " + ferrox::Utf16ToUtf8(destinationFolder));
    // Goes in as the parent folder and is read back below as the output folder, so every run must
    // set it again.
    container->m_strDestinationFolder = destinationFolder;
    g_bSaving = true;
    g_bSavingStopped = false;
    g_strSavingStatus.Set(u" Saving Tables ...");
    if (container->m_pSaveProgressWnd) {
        container->m_pSaveProgressWnd->SetRange(0, 4);
        container->m_pSaveProgressWnd->SetPos(0);
    }
    CSqlScriptManager manager;
    const bool done = manager.SaveDatabase(container);
    g_bSaving = false;
    // Filled in before done is tested, so a failed save also reports its folder and outcome.
    if (outputFolder) *outputFolder = container->m_strDestinationFolder;
    if (outcome) *outcome = manager.GetOutcome();
    if (!done) return fail(CSqlScriptManager::DescribeOutcome(manager.GetOutcome()));
    return true;
}
