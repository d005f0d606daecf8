#pragma once
// The preview text of one stored value. The conversion itself belongs to the value
// conversion library; this is the one place the preview reaches it. The preview form is a
// dispatcher of its own (binary values show their first bytes, long ones unread beyond them),
// so no process-wide flag tells the conversion which caller it serves. Dates are shown as the
// preview's date style says; the data files keep their own forms.
#include <QString>
#include <cstdint>
#include <string>

class CLongValueFile;

namespace tarnwick::preview {

// The conversion's text: dates in its fixed forms, which the sort compares.
std::u16string PreviewValueText(const uint8_t* data, uint8_t dataType, uint16_t byteCount, uint8_t scale,
                                const CLongValueFile* longValues, uint32_t codePage = 0);

// How the list shows dates: as the system's locale writes them (the default), or ISO 8601.
enum class EDateStyle { kLocale, kIso };
void SetDateStyle(EDateStyle style);
EDateStyle GetDateStyle();
// 31 March 2024 14:05 as the style shows it, for the choice between the styles.
QString SampleDateText(EDateStyle style);

// The text the list and the cell viewer show: the conversion's, with dates in the date style.
QString CellText(const uint8_t* data, uint8_t dataType, uint16_t byteCount, uint8_t scale,
                 const CLongValueFile* longValues, uint32_t codePage = 0);
// The widest text a value of the type can have in the list (numbers, dates, GUIDs): a column
// of it is made that wide, so that no value of it is ever cut. Empty for types whose texts
// have no such bound (text, binary, xml, sql_variant).
QString WidestCellText(uint8_t dataType, uint8_t precision, uint8_t scale);

}  // namespace tarnwick::preview
