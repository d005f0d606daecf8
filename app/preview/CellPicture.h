#pragma once
// Pictures among binary values: an image file's bytes as they are (JPEG, PNG, GIF, BMP, and
// whatever else Qt's image readers know), or a bitmap wrapped in an OLE object, as Access and
// the old sample databases store them: a header naming the server ("Paint.Picture",
// "PBrush") before the BMP file.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace tarnwick::preview {

struct STCellPicture {
    QImage image;            // null when the bytes hold no picture Qt can read
    QString strFormat;       // "JPEG", "PNG", "BMP" ...
    qsizetype nOffset = 0;   // where the picture starts in the value (after an OLE header)
};

STCellPicture FindPicture(const QByteArray& bytes);

// Where a BMP file starts inside an OLE object's bytes: the first "BM" whose file header
// holds together (its size fits in what follows, the pixels start inside it, the info header
// has a known size); -1 when there is none near the start.
qsizetype FindWrappedBitmap(const QByteArray& bytes);

}  // namespace tarnwick::preview
