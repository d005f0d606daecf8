#pragma once
// Small helpers shared by the script writers.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/TextCodec.h"
#include "util/FileInputOutput.h"

namespace tarnwick::script {

inline std::u16string Number(int64_t value) { return ferrox::Utf8ToUtf16(std::to_string(value)); }

// A script file: created empty, then the UTF-16LE byte order mark.
inline void CreateScriptFile(const std::u16string& path) {
    CFileInputOutput::Create(path);
    static const uint8_t kBom[2] = {0xFF, 0xFE};
    CFileInputOutput::Write(path, kBom, sizeof kBom, CFileInputOutput::kFlagRaw);
}

inline void AppendBlock(const std::u16string& path, std::u16string_view text) {
    if (!text.empty()) CFileInputOutput::WriteText(path, text);
}

constexpr std::u16string_view kGo = u"\r\nGO\r\n\r\n";

}  // namespace tarnwick::script
