#include "CellPicture.h"

#include <QBuffer>
#include <QImageReader>

namespace tarnwick::preview {

namespace {

// An OLE object header runs to a few hundred bytes (the class, the topic and item names);
// a "BM" further in belongs to the picture's own pixels.
constexpr qsizetype kOleHeaderSearch = 1024;
constexpr qsizetype kBmpFileHeader = 14;

uint32_t LoadLe32(const QByteArray& b, qsizetype at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

bool IsKnownInfoHeaderSize(uint32_t size) {
    return size == 12 || size == 40 || size == 52 || size == 56 || size == 64 || size == 108 || size == 124;
}

STCellPicture Read(const QByteArray& bytes, qsizetype offset) {
    STCellPicture picture;
    QByteArray data = offset == 0 ? bytes : bytes.mid(offset);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // A value that merely starts like a picture must not make the reader guess from a name.
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (format.isEmpty()) return picture;
    picture.image = reader.read();
    if (picture.image.isNull()) return picture;
    picture.strFormat = QString::fromLatin1(format).toUpper();
    picture.nOffset = offset;
    return picture;
}

}  // namespace

qsizetype FindWrappedBitmap(const QByteArray& bytes) {
    const qsizetype end = std::min(bytes.size() - kBmpFileHeader - 4, kOleHeaderSearch);
    for (qsizetype at = bytes.indexOf("BM"); at >= 0 && at <= end; at = bytes.indexOf("BM", at + 1)) {
        const uint32_t fileSize = LoadLe32(bytes, at + 2);
        const uint32_t pixels = LoadLe32(bytes, at + 10);
        const uint32_t infoSize = LoadLe32(bytes, at + kBmpFileHeader);
        if (fileSize > kBmpFileHeader && fileSize <= uint64_t(bytes.size() - at) && pixels < fileSize &&
            IsKnownInfoHeaderSize(infoSize))
            return at;
    }
    return -1;
}

STCellPicture FindPicture(const QByteArray& bytes) {
    if (bytes.size() < 8) return {};
    STCellPicture picture = Read(bytes, 0);
    if (!picture.image.isNull()) return picture;
    const qsizetype at = FindWrappedBitmap(bytes);
    if (at <= 0) return {};
    picture = Read(bytes.left(at + qsizetype(LoadLe32(bytes, at + 2))), at);
    if (!picture.image.isNull()) picture.strFormat = "BMP in an OLE object";
    return picture;
}

}  // namespace tarnwick::preview
