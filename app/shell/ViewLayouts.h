#pragma once
// Where each view's controls sit for a client area of cx by cy pixels. The views call these
// on every resize; the tests check them against the same numbers.
#include <QRect>
#include <QSize>

namespace tarnwick::layout {

struct STFirstViewLayout {
    QRect rcSelect, rcRecover, rcHint, rcFileName, rcSql2000, rcSql2005, rcSql2008;
};
struct STRepairingLayout {
    QRect rcProgress, rcStatus, rcStop, rcGroup;
    QRect rcLabel[8];
    QRect rcValue[8];
};
struct STPreviewLayout {
    QRect rcList, rcBack, rcGoToSave;
};
struct STSavingLayout {
    QRect rcBack, rcSave, rcLabel, rcField, rcBrowse;
    // What to write: the output folder, a SQLite database, CSV files (one line each).
    QRect rcOutputFolder, rcSqlite, rcCsv;
};
struct STSavingProgressLayout {
    QRect rcProgress, rcSteps, rcStop;
};
struct STSavedStatusLayout {
    QRect rcBack, rcOpen, rcLink, rcCaption;
    // Below the path: how many losses the report names, and the link to it.
    QRect rcLossCaption, rcReportLink;
};

// The smallest client area at which every view's controls lie apart and inside it, with room for
// their texts (the counter labels' columns are the narrowest).
QSize MinimumViewSize();
// The record preview's: its list and two buttons, so that with the two panes beside it the
// window fits an 800-pixel screen.
QSize MinimumPreviewSize();

STFirstViewLayout FirstViewLayout(int cx, int cy);
STRepairingLayout RepairingLayout(int cx, int cy);
STPreviewLayout PreviewLayout(int w, int h);
STSavingLayout SavingLayout(int cx, int cy);
STSavingProgressLayout SavingProgressLayout(int cx, int cy);
STSavedStatusLayout SavedStatusLayout(int cx, int cy);

}  // namespace tarnwick::layout
