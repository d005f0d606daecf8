#pragma once
#include <cstdint>

namespace ferrox {

// A random (version 4) GUID in the field order of its text form.
struct STGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

STGuid NewRandomGuid();

}  // namespace ferrox
