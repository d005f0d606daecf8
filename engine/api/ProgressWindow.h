#pragma once
// Receiver of the engine's progress: a range 0..n, then positions. Calls arrive synchronously
// on the engine's thread, in the order sent; a GUI forwards them to its own thread.
#include <cstdint>

#include "platform/FerroxExport.h"

class FERROXU_API CProgressWindow {
public:
    virtual ~CProgressWindow() = default;
    virtual void SetRange(int32_t lower, int32_t upper) = 0;
    virtual void SetPos(int32_t pos) = 0;
};
