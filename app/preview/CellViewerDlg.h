#pragma once
// The viewer of one cell of the record list: text and xml in a scrolling text view, binary
// values in hexadecimal with their size, pictures (JPEG, PNG, GIF, BMP, OLE-wrapped bitmaps)
// as pictures. Opened by a double click or Enter on a cell; it does not hold the list.
#include <QDialog>

#include "CellPicture.h"
#include "RecordListModel.h"

class QLabel;
class QPlainTextEdit;
class QScrollArea;

namespace tarnwick::preview {

class CCellViewerDlg : public QDialog {
    Q_OBJECT
public:
    CCellViewerDlg(const STCellValue& value, const QString& columnName, int row, QWidget* parent);

    // What the viewer shows: a picture, text, or hexadecimal bytes.
    enum EKind { kPicture, kText, kHex };
    EKind GetKind() const { return m_eKind; }
    QLabel* GetInfoLine() const { return m_pInfo; }
    QLabel* GetPictureLabel() const { return m_pPicture; }
    QPlainTextEdit* GetTextView() const { return m_pText; }
    const STCellPicture& GetPicture() const { return m_picture; }

    // Offset, sixteen bytes in hexadecimal and the same bytes as Latin-1 characters, per line;
    // at most maxBytes bytes.
    static QString HexDump(const QByteArray& bytes, qsizetype maxBytes);
    static constexpr qsizetype kMaxHexBytes = 1 << 20;

private:
    EKind m_eKind = kText;
    STCellPicture m_picture;
    QLabel* m_pInfo = nullptr;
    QLabel* m_pPicture = nullptr;
    QPlainTextEdit* m_pText = nullptr;
    QScrollArea* m_pScroll = nullptr;
};

}  // namespace tarnwick::preview
