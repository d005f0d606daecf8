#include "PreviewConversion.h"

#include "conversion/DataConversion.h"

namespace tarnwick::preview {

std::u16string PreviewValueText(const uint8_t* data, uint8_t dataType, uint16_t byteCount, uint8_t scale,
                                const CLongValueFile* longValues, uint32_t codePage) {
    return CDataConversion::ConvertForPreview(data, dataType, byteCount, scale, longValues, codePage);
}

}  // namespace tarnwick::preview
