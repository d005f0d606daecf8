#pragma once
// Headless export: writes the output folder of a recovered container exactly as the saving
// flow of the desktop program does.
#include <string>

class CSqlDataContainer;

// Saves into a new output folder inside destinationFolder; *outputFolder receives its path.
// False, with a reason in *error, when the destination folder does not exist, the output
// folder could not be created or the saving was stopped (g_bSavingStopped).
bool ExportRecovery(CSqlDataContainer* container, const std::u16string& destinationFolder,
                    std::u16string* outputFolder, std::string* error);
