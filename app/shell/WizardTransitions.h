#pragma once
// The order of the six wizard views and where Next and Back lead from each.
#include <cstdint>

namespace tarnwick {

enum EWizardView : int {
    kViewFirst = 0,           // COstrelTarnwickSQLView
    kViewRepairing = 1,       // CRepairingProgressView
    kViewPreview = 2,         // CDataView
    kViewSaving = 3,          // CSavingView
    kViewSavingProgress = 4,  // CSavingProgressView
    kViewSavedStatus = 5,     // CSavedStatusView
    kViewCount = 6
};

// Target of a switch from the view at `from` with ID_SHIFT_NEXT or ID_SHIFT_BACK; any other
// id, or a position outside the wizard, leaves the view where it is.
int ShiftTarget(int from, uint32_t directionId);

// Child window id a view carries at creation: the first view is the frame's main pane,
// the others 4002 to 4006.
uint32_t InitialChildId(int view);

}  // namespace tarnwick
