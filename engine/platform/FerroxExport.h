#pragma once
// Symbols of the engine library are hidden unless marked: only the catalog model, the engine
// entry point and the progress counters form the library's interface.
#if defined(FERROXU_BUILD)
#define FERROXU_API __attribute__((visibility("default")))
#else
#define FERROXU_API
#endif
