#pragma once
// Small helpers shared by the script writers.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/TextCodec.h"
#include "util/FileInputOutput.h"

namespace tarnwick::script {

inline std::u16string Number(int64_t value) { return ferrox::Utf8ToUtf16(std::to_string(value)); }

constexpr std::u16string_view kGo = u"\r\nGO\r\n\r\n";

}  // namespace tarnwick::script
