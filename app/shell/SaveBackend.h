#pragma once
// What the save thread needs of the export: run it on a container, and the process-wide
// stop flag and status text it shares with the saving progress view. The application flag
// m_bPreview is read by the value conversion and cleared by the export.
#include <functional>
#include <string>

class CSqlDataContainer;

namespace tarnwick {

bool RunExport(CSqlDataContainer* container);
bool IsSavingStopped();
void SetSavingStopped(bool stopped);
std::u16string GetSavingStatus();
void SetSavingStatus(const std::u16string& text);
void AppendSavingStatus(const std::u16string& text);

// Tests replace the export with one of their own; an empty function restores it.
void SetExportForTesting(std::function<bool(CSqlDataContainer*)> exportFn);

}  // namespace tarnwick
