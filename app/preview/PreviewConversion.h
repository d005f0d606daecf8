#pragma once
// The preview text of one stored value. The conversion itself belongs to the value
// conversion library; this is the one place the preview reaches it. The preview form is a
// dispatcher of its own (long binary values show as "<Binary data>" unread), so no process-wide
// flag tells the conversion which caller it serves.
#include <cstdint>
#include <string>

class CLongValueFile;

namespace tarnwick::preview {

std::u16string PreviewValueText(const uint8_t* data, uint8_t dataType, uint16_t byteCount, uint8_t scale,
                                const CLongValueFile* longValues, uint32_t codePage = 0);

}  // namespace tarnwick::preview
