#include "WizardTransitions.h"

#include "CommandIds.h"

namespace tarnwick {

namespace {
struct STTransition {
    int nNext;
    int nBack;
};
// Back from either progress view leads to the view that started the work, so a stopped
// operation returns the user to where it began.
constexpr STTransition kTransitions[kViewCount] = {
    {kViewRepairing, kViewFirst},          // first view
    {kViewPreview, kViewFirst},            // repairing progress
    {kViewSaving, kViewFirst},             // record preview
    {kViewSavingProgress, kViewPreview},   // saving
    {kViewSavedStatus, kViewSaving},       // saving progress
    {kViewSavedStatus, kViewSaving},       // saved status
};
}  // namespace

int ShiftTarget(int from, uint32_t directionId) {
    if (from < 0 || from >= kViewCount) return from;
    if (directionId == cmd::ID_SHIFT_NEXT) return kTransitions[from].nNext;
    if (directionId == cmd::ID_SHIFT_BACK) return kTransitions[from].nBack;
    return from;
}

uint32_t InitialChildId(int view) {
    return view == kViewFirst ? cmd::AFX_IDW_PANE_FIRST : 4002u + static_cast<uint32_t>(view - 1);
}

}  // namespace tarnwick
