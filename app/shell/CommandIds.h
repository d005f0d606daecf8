#pragma once
// Command, control and pane identifiers. The numbers are the program's command vocabulary:
// menus, toolbar, shortcuts and the views' buttons all speak in these ids.
#include <cstdint>

namespace tarnwick::cmd {

constexpr uint32_t ID_FILE_SELECT = 32771;
constexpr uint32_t ID_FILE_RECOVER = 32772;
constexpr uint32_t ID_LIVE_UPDATE = 32774;
constexpr uint32_t ID_TOOLS_OPTION = 32776;
constexpr uint32_t ID_FILE_SAVE_RECOVERED = 32777;
constexpr uint32_t IDC_FILE_NAME = 32778;
constexpr uint32_t IDC_STATIC_TEXT = 32779;
constexpr uint32_t IDC_REPAIR_PROGRESS = 32780;
constexpr uint32_t ID_STOP = 32781;
constexpr uint32_t ID_TIMER = 32782;
constexpr uint32_t IDC_RECORD_LIST = 32783;
constexpr uint32_t IDC_TABLE_TREE = 32784;
constexpr uint32_t ID_BROWSE = 32785;
constexpr uint32_t IDC_SAVE_PROGRESS = 32786;
constexpr uint32_t IDC_STEP_TEXTS = 32787;
constexpr uint32_t ID_OPEN_FOLDER = 32788;
constexpr uint32_t IDC_SQL2000 = 32789;
constexpr uint32_t IDC_SQL2005 = 32790;
constexpr uint32_t IDC_SQL2008 = 32791;
constexpr uint32_t IDC_REPORT_LINK = 32792;

constexpr uint32_t ID_PANE_TABLES = 4000;
constexpr uint32_t ID_PANE_SUMMARY = 4001;
constexpr uint32_t ID_SHIFT_NEXT = 4007;
constexpr uint32_t ID_SHIFT_BACK = 4008;

constexpr uint32_t ID_CUSTOMIZE = 35001;
constexpr uint32_t ID_FILE_NEW = 57600;
constexpr uint32_t ID_FILE_OPEN = 57601;
constexpr uint32_t ID_FILE_SAVE = 57603;
constexpr uint32_t ID_FILE_PRINT = 57607;
constexpr uint32_t ID_APP_ABOUT = 57664;
constexpr uint32_t ID_APP_EXIT = 57665;
constexpr uint32_t ID_HELP = 57670;
constexpr uint32_t ID_VIEW_TOOLBAR = 59392;
constexpr uint32_t ID_VIEW_STATUS_BAR = 59393;

constexpr int kTimerPeriodMs = 500;

// Child ids the views carry before the first switch; the visible view always carries the
// frame's main pane id.
constexpr uint32_t AFX_IDW_PANE_FIRST = 0xE900;

}  // namespace tarnwick::cmd
