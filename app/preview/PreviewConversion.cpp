#include "PreviewConversion.h"

#include "conversion/DataConversion.h"

namespace tarnwick::preview {

std::u16string PreviewValueText(const uint8_t* data, uint8_t dataType, uint16_t byteCount, uint8_t scale,
                                bool sideFile, uint32_t codePage) {
    return CDataConversion::ConvertForPreview(data, dataType, byteCount, scale, sideFile, codePage);
}

}  // namespace tarnwick::preview
