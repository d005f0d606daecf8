/*
 * Defines the one process-wide copy of the save's flags and status text.
 */
#include "export/SavingState.h"

std::atomic<bool> g_bSaving{false};
std::atomic<bool> g_bSavingStopped{false};
CSavingStatus g_strSavingStatus;
