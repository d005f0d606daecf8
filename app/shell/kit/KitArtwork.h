#pragma once
// Every picture of the program is drawn here with QPainter: the background skin, the wizard
// button images, the toolbar and pane icons, the tree images and the dialog pictures. Ids are
// the program's image numbers so callers ask for "bitmap 147" as the views describe it.
#include <QIcon>
#include <QPixmap>
#include <cstdint>

namespace tarnwick::kit {

enum EImageId : int {
    kImagePaneIcons = 130,
    kIconHelp = 132,
    kIconLiveUpdate = 133,
    kIconSelect = 134,
    kIconRecover = 135,
    kIconSave = 136,
    kIconOption = 137,
    kImageTableTree = 138,
    kImageSkin = 140,
    kButtonRecover = 143,
    kButtonSelect = 147,  // also Open on the saved status view
    kButtonStop = 149,
    kImageAbout = 150,
    kButtonBack = 151,
    kButtonGoToSave = 152,
    kButtonSave = 154,
    kImageConfirm = 156,
};

class CKitArtwork {
public:
    // The skin at its natural size (bw by bh); the painter stretches its edges.
    static const QPixmap& Skin();
    // A wizard button image at its own size.
    static QPixmap ButtonImage(int id);
    // 32x32 command icon of the toolbar.
    static QIcon CommandIcon(int id);
    // 16x16 images: the table tree (index 0..3) and the two pane icons (index 0, 1).
    static QPixmap TreeImage(int index);
    static QPixmap PaneIcon(int index);
    // The icon with the mark of a loss (an amber triangle with "!") over its lower right corner,
    // in every mode and state the icon has.
    static QIcon LossMarked(const QIcon& icon);
    static QPixmap AboutPicture(const QSize& size);
    static QPixmap ConfirmPicture(const QSize& size);
    // The skin's top-left corner ends in a curve from (400, 48) down to (165, 225): the x of
    // that edge at height y (0 below the corner), so the views keep their texts off it.
    static int SweepEdgeAt(int y);
    static constexpr int kSweepBottom = 225;
    static QIcon ApplicationIcon();
};

}  // namespace tarnwick::kit
