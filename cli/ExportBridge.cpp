#include "ExportBridge.h"

#include "api/ProgressWindow.h"
#include "catalog/SqlDataContainer.h"

#if defined(TARNWICK_CLI_HAVE_EXPORT)
#include "export/ExportRecovery.h"
#endif

namespace tarnwick {

namespace {

// The export reports its steps like the engine does; the command line shows none of them.
class CSilentProgress : public CProgressWindow {
public:
    void SetRange(int32_t, int32_t) override {}
    void SetPos(int32_t) override {}
};

}  // namespace

#if defined(TARNWICK_CLI_HAVE_EXPORT)

bool IsExportAvailable() { return true; }

bool RunExport(CSqlDataContainer* container, const std::string& destination, std::string* outputFolder,
               std::string* error) {
    CSilentProgress progress;
    container->m_pSaveProgressWnd = &progress;
    const bool ok = ExportRecovery(container, destination, outputFolder, error);
    container->m_pSaveProgressWnd = nullptr;
    return ok;
}

#else

bool IsExportAvailable() { return false; }

bool RunExport(CSqlDataContainer*, const std::string&, std::string*, std::string* error) {
    if (error) *error = "export is not available in this build yet";
    return false;
}

#endif

}  // namespace tarnwick
