#include "ExcelIMageDC.h"

#include <QPainter>

#include "kit/KitArtwork.h"

CExcelIMageDC CExcelIMageDC::Skin() { return CExcelIMageDC(tarnwick::kit::CKitArtwork::Skin()); }

void CExcelIMageDC::Draw(QPainter& p, const QRect& dst) const {
    if (m_bitmap.isNull()) return;
    const int bw = GetWidth(), bh = GetHeight();
    const int W = dst.right() + 1, H = dst.bottom() + 1;
    struct STPiece {
        QRect rcDest, rcSource;
    };
    // Drawn in this order: corners first, then the edges over what lies between them.
    const STPiece pieces[] = {
        {QRect(0, 0, 400, 225), QRect(0, 0, 400, 225)},
        {QRect(W - 200, 0, 200, 300), QRect(bw - 200, 0, 200, 300)},
        {QRect(0, H - 75, 200, 300), QRect(0, bh - 75, 200, 300)},
        {QRect(400, 0, W - 600, 60), QRect(400, 0, bw - 600, 60)},
        {QRect(0, 225, 200, H - 300), QRect(0, 225, 200, bh - 300)},
        {QRect(200, H - 20, W - 200, 20), QRect(200, bh - 20, bw - 200, 20)},
    };
    for (const STPiece& piece : pieces) {
        if (piece.rcDest.width() <= 0 || piece.rcDest.height() <= 0) continue;
        // A source that runs past the bitmap is cut, and the destination with it, so a copy
        // never stretches.
        QRect src = piece.rcSource.intersected(m_bitmap.rect());
        QRect dest = piece.rcDest;
        if (piece.rcDest.size() == piece.rcSource.size()) dest.setSize(src.size());
        if (src.isEmpty() || dest.isEmpty()) continue;
        p.drawPixmap(dest, m_bitmap, src);
    }
}
