#include "ViewLayouts.h"

#include <algorithm>

#include "kit/KitArtwork.h"

namespace tarnwick::layout {

namespace {
// In a short view the texts at x 180 would lie on the skin's curved corner: such a control
// starts right of the curve at its top and keeps its right edge. At the usual sizes every
// control lies below the corner and keeps its place.
QRect ClearOfArtwork(QRect r) {
    const int edge = kit::CKitArtwork::SweepEdgeAt(r.top());
    if (edge > 0 && r.left() < edge + 8) r.setLeft(std::min(edge + 8, r.right()));
    return r;
}
}  // namespace

QSize MinimumViewSize() { return QSize(740, 360); }

QSize MinimumPreviewSize() { return QSize(440, 360); }

STFirstViewLayout FirstViewLayout(int cx, int cy) {
    const int m = (cy / 8) * 4;
    STFirstViewLayout l;
    l.rcSelect = QRect(cx - 240, cy - 60, 114, 41);
    l.rcRecover = QRect(cx - 120, cy - 60, 114, 41);
    l.rcHint = ClearOfArtwork(QRect(180, m - 65, cx - 195, 30));
    l.rcFileName = ClearOfArtwork(QRect(180, m - 10, cx - 195, 20));
    l.rcSql2000 = ClearOfArtwork(QRect(180, m + 20, 100, 30));
    l.rcSql2005 = ClearOfArtwork(QRect(180, m + 50, 100, 30));
    // Wider than the two above it: its label is longer.
    l.rcSql2008 = ClearOfArtwork(QRect(180, m + 80, 150, 30));
    return l;
}

STRepairingLayout RepairingLayout(int cx, int cy) {
    const int c = cy / 8;
    STRepairingLayout l;
    l.rcProgress = ClearOfArtwork(QRect(180, 3 * c, cx - 360, 30));
    l.rcStatus = ClearOfArtwork(QRect(180, 3 * c - 20, cx / 2, 20));
    l.rcStop = QRect(cx - 93, cy - 60, 87, 41);
    l.rcGroup = ClearOfArtwork(QRect(180, 4 * c - 10, cx / 4 + cx / 6 + cx / 8 + 40, 120));
    // Two label and value pairs per row: the counters are listed row by row, left pair first.
    for (int r = 0; r < 4; ++r) {
        const int y = 4 * c + 10 + 20 * r;
        l.rcLabel[2 * r] = QRect(200, y, cx / 8, 20);
        l.rcValue[2 * r] = QRect(cx / 8 + 200, y, cx / 8, 20);
        l.rcLabel[2 * r + 1] = QRect(cx / 4 + 200, y, cx / 6, 20);
        l.rcValue[2 * r + 1] = QRect(cx / 4 + cx / 6 + 200, y, cx / 8, 20);
    }
    return l;
}

STPreviewLayout PreviewLayout(int w, int h) {
    STPreviewLayout l;
    l.rcList = QRect(0, 0, w, h - 53);
    l.rcBack = QRect(w - 212, h - 47, 100, 41);
    l.rcGoToSave = QRect(w - 106, h - 47, 100, 41);
    return l;
}

STSavingLayout SavingLayout(int cx, int cy) {
    const int m = (cy / 8) * 4;
    STSavingLayout l;
    l.rcBack = QRect(cx - 186, cy - 60, 87, 41);
    l.rcSave = QRect(cx - 93, cy - 60, 87, 41);
    l.rcLabel = ClearOfArtwork(QRect(180, m - 30, cx - 285, 16));
    l.rcField = ClearOfArtwork(QRect(180, m - 10, cx - 285, 20));
    l.rcBrowse = QRect(cx - 100, m - 12, 80, 24);
    l.rcOutputFolder = ClearOfArtwork(QRect(180, m + 24, cx - 285, 20));
    l.rcSqlite = ClearOfArtwork(QRect(180, m + 46, cx - 285, 20));
    l.rcCsv = ClearOfArtwork(QRect(180, m + 68, cx - 285, 20));
    return l;
}

STSavingProgressLayout SavingProgressLayout(int cx, int cy) {
    const int c = cy / 8;
    STSavingProgressLayout l;
    l.rcProgress = ClearOfArtwork(QRect(180, 3 * c, cx - 360, 30));
    l.rcSteps = ClearOfArtwork(QRect(180, 4 * c, cx - 360, 120));
    l.rcStop = QRect(cx - 93, cy - 60, 87, 41);
    return l;
}

STSavedStatusLayout SavedStatusLayout(int cx, int cy) {
    STSavedStatusLayout l;
    l.rcBack = QRect(cx - 186, cy - 60, 87, 41);
    l.rcOpen = QRect(cx - 93, cy - 60, 87, 41);
    l.rcLink = QRect(200, 165, cx - 210, 30);
    l.rcCaption = QRect(QPoint(200, 150), QPoint(cx - 1, 174));
    l.rcLossCaption = QRect(QPoint(200, 206), QPoint(cx - 11, 245));
    l.rcReportLink = QRect(200, 221, cx - 210, 30);
    return l;
}

}  // namespace tarnwick::layout
