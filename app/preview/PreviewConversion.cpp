#include "PreviewConversion.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <atomic>
#include <cfloat>
#include <cstring>
#include <vector>

#include "conversion/DataConversion.h"
#include "conversion/StorageType.h"

namespace tarnwick::preview {

using namespace tarnwick::xtype;

std::u16string PreviewValueText(const uint8_t* data, uint8_t dataType, uint16_t byteCount, uint8_t scale,
                                const CLongValueFile* longValues, uint32_t codePage) {
    return CDataConversion::ConvertForPreview(data, dataType, byteCount, scale, longValues, codePage);
}

namespace {

std::atomic<EDateStyle> g_eDateStyle{EDateStyle::kLocale};

bool IsDateType(uint8_t type) {
    switch (type) {
    case kDateTime: case kSmallDateTime: case kDate: case kTime: case kDateTime2: case kDateTimeOffset: return true;
    default: return false;
    }
}

// A date and time as the conversion writes it, cut into its parts.
struct STDateParts {
    QDate date;  // null for time
    QTime time;  // null for date
    QString strFraction;  // the digits after the seconds, as many as the type keeps
    QString strOffset;    // "+01:00"; empty without one
};

bool ParseDate(uint8_t type, const QString& text, STDateParts* parts) {
    // datetime and smalldatetime: "MM/dd/yyyy  HH:mm:ss.fff"; the 2008 types ISO 8601.
    static const QRegularExpression us(R"(^(\d{2})/(\d{2})/(\d{4})\s+(\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?$)");
    static const QRegularExpression iso(
        R"(^(?:(\d{4})-(\d{2})-(\d{2}))?\s?(?:(\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?)?(?:\s([+-]\d{2}:\d{2}))?$)");
    const bool old = type == kDateTime || type == kSmallDateTime;
    const QRegularExpressionMatch m = (old ? us : iso).match(text);
    if (!m.hasMatch()) return false;
    const auto n = [&m](int i) { return m.captured(i).toInt(); };
    if (old) {
        parts->date = QDate(n(3), n(1), n(2));
        parts->time = QTime(n(4), n(5), n(6));
        parts->strFraction = type == kSmallDateTime ? QString() : m.captured(7);
    } else {
        if (!m.captured(1).isEmpty()) parts->date = QDate(n(1), n(2), n(3));
        if (!m.captured(4).isEmpty()) parts->time = QTime(n(4), n(5), n(6));
        parts->strFraction = m.captured(7);
        parts->strOffset = m.captured(8);
    }
    return (parts->date.isValid() || parts->time.isValid()) && (type == kTime || parts->date.isValid()) &&
           (type == kDate || parts->time.isValid());
}

// The locale's short date with the year in four digits: a recovered 2049 must not read as 1949.
QString LocaleDateFormat(const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::ShortFormat);
    if (!format.contains("yyyy")) format.replace("yy", "yyyy");
    return format;
}

// The locale's short time with the seconds, and the fraction after them when it is not zero.
QString LocaleTimeFormat(const QLocale& locale, const QString& fraction) {
    QString format = locale.timeFormat(QLocale::ShortFormat);
    if (!format.contains('s')) {
        const qsizetype minutes = format.indexOf("mm");
        if (minutes >= 0) format.insert(minutes + 2, ":ss");
    }
    const bool zero = fraction.count('0') == fraction.size();
    const qsizetype seconds = format.indexOf("ss");
    if (!zero && seconds >= 0) format.insert(seconds + 2, "'" + locale.decimalPoint() + fraction + "'");
    return format;
}

QString DateText(const STDateParts& parts, EDateStyle style = GetDateStyle()) {
    QStringList shown;
    if (style == EDateStyle::kIso) {
        if (parts.date.isValid()) shown << parts.date.toString("yyyy-MM-dd");
        if (parts.time.isValid())
            shown << parts.time.toString("HH:mm:ss") + (parts.strFraction.isEmpty() ? QString() : "." + parts.strFraction);
    } else {
        const QLocale locale;
        if (parts.date.isValid()) shown << locale.toString(parts.date, LocaleDateFormat(locale));
        if (parts.time.isValid()) shown << locale.toString(parts.time, LocaleTimeFormat(locale, parts.strFraction));
    }
    if (!parts.strOffset.isEmpty()) shown << parts.strOffset;
    return shown.join(' ');
}

QString DateCellText(uint8_t type, const QString& converted) {
    STDateParts parts;
    return ParseDate(type, converted, &parts) ? DateText(parts) : converted;
}

template <class T>
std::vector<uint8_t> BytesOf(T value) {
    std::vector<uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// The longest of the texts the conversion gives for the values.
template <class T>
QString Longest(uint8_t type, std::initializer_list<T> values) {
    QString longest;
    for (T v : values) {
        const std::vector<uint8_t> bytes = BytesOf(v);
        const QString text = CellText(bytes.data(), type, uint16_t(bytes.size()), 0, nullptr);
        if (text.size() > longest.size()) longest = text;
    }
    return longest;
}

// The latest moments each type holds, in the conversion's forms, at an hour of two digits in
// either half of the day.
QString WidestDate(uint8_t type, uint8_t scale) {
    const QString fraction = scale > 0 ? "." + QString(scale, '9') : QString();
    QString widest;
    for (const char* hour : {"23", "10"}) {
        QString text;
        switch (type) {
        case kDateTime: text = QString("12/28/9999  %1:59:59.997").arg(hour); break;
        case kSmallDateTime: text = QString("06/06/2079  %1:59:00").arg(hour); break;
        case kDate: text = "9999-12-28"; break;
        case kTime: text = QString("%1:59:59").arg(hour) + fraction; break;
        case kDateTime2: text = QString("9999-12-28 %1:59:59").arg(hour) + fraction; break;
        default: text = QString("9999-12-28 %1:59:59").arg(hour) + fraction + " -14:00"; break;
        }
        const QString shown = DateCellText(type, text);
        if (shown.size() > widest.size()) widest = shown;
    }
    return widest;
}

}  // namespace

void SetDateStyle(EDateStyle style) { g_eDateStyle = style; }

QString SampleDateText(EDateStyle style) {
    STDateParts parts;
    parts.date = QDate(2024, 3, 31);
    parts.time = QTime(14, 5);
    return DateText(parts, style);
}
EDateStyle GetDateStyle() { return g_eDateStyle.load(); }

QString CellText(const uint8_t* data, uint8_t dataType, uint16_t byteCount, uint8_t scale,
                 const CLongValueFile* longValues, uint32_t codePage) {
    // datetime and smalldatetime from their 24-hour form: the preview's own is US, in 12 hours.
    if ((dataType == kDateTime || dataType == kSmallDateTime) && data && byteCount > 0)
        return DateCellText(dataType, QString::fromStdU16String(CDataConversion().ConvertDateTime24(data, byteCount, true)));
    const QString converted =
        QString::fromStdU16String(PreviewValueText(data, dataType, byteCount, scale, longValues, codePage));
    return IsDateType(dataType) ? DateCellText(dataType, converted) : converted;
}

QString WidestCellText(uint8_t dataType, uint8_t precision, uint8_t scale) {
    switch (dataType) {
    case kTinyInt: return "255";
    case kSmallInt: return "-32768";
    case kInt: return "-2147483648";
    case kBigInt: return "-9223372036854775808";
    case kBit: return "False";
    case kMoney: return "-922337203685477.5808";
    case kSmallMoney: return "-214748.3648";
    case kDecimal: case kNumeric: {
        const int whole = std::max(1, int(precision) - int(scale));
        return "-" + QString(whole, '9') + (scale > 0 ? "." + QString(scale, '9') : QString());
    }
    case kFloat: return Longest<double>(dataType, {-DBL_MAX, -DBL_MIN, -4.9406564584124654e-324, -1.2345678901234567e-300});
    case kReal: return Longest<float>(dataType, {-FLT_MAX, -FLT_MIN, -1.4e-45f, -1.2345678e-30f});
    case kUniqueIdentifier: return "00000000-0000-0000-0000-000000000000";
    default: return IsDateType(dataType) ? WidestDate(dataType, scale) : QString();
    }
}

}  // namespace tarnwick::preview
