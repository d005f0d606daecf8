#pragma once
// Headless export: writes the output folder of a recovered container exactly as the saving
// flow of the desktop program does.
#include <string>

class CSqlDataContainer;

struct STSaveOutcome;

// Saves into a new output folder inside destinationFolder; *outputFolder receives its path.
// False, with a reason in *error, when the destination folder does not exist, the output
// folder or one of its files could not be written (the file and the system's reason) or the
// saving was stopped (g_bSavingStopped); a folder left behind then holds INCOMPLETE.txt, and
// *outcome (when given) lists what was written and what is missing.
bool ExportRecovery(CSqlDataContainer* container, const std::u16string& destinationFolder,
                    std::u16string* outputFolder, std::string* error, STSaveOutcome* outcome = nullptr);
