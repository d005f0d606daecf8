#pragma once
// Paints the background skin: three corners copied, three edges stretched, so the picture
// follows any window size without distorting its corners.
#include <QPixmap>
#include <QRect>

class QPainter;

class CIMageDC {
public:
    explicit CIMageDC(const QPixmap& bitmap) : m_bitmap(bitmap) {}
    int GetWidth() const { return m_bitmap.width(); }
    int GetHeight() const { return m_bitmap.height(); }

protected:
    QPixmap m_bitmap;
};

class CExcelIMageDC : public CIMageDC {
public:
    explicit CExcelIMageDC(const QPixmap& bitmap) : CIMageDC(bitmap) {}
    // The skin of the program (bitmap 140).
    static CExcelIMageDC Skin();
    void Draw(QPainter& painter, const QRect& destination) const;
};
