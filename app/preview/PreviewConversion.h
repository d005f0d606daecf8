#pragma once
// The preview text of one stored value. The conversion itself belongs to the value
// conversion library; this is the one place the preview reaches it.
#include <cstdint>
#include <string>

namespace tarnwick::preview {

std::u16string PreviewValueText(const uint8_t* data, uint8_t dataType, uint16_t byteCount, uint8_t scale,
                                bool sideFile);

// The application flag m_bPreview: set while the preview fills its list.
void SetPreviewFlag(bool on);
bool GetPreviewFlag();

}  // namespace tarnwick::preview
