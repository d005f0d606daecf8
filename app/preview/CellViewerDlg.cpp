#include "CellViewerDlg.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tarnwick::preview {

namespace {
QString Bytes(uint64_t n) { return QLocale().toString(qulonglong(n)) + (n == 1 ? " byte" : " bytes"); }
}  // namespace

QString CCellViewerDlg::HexDump(const QByteArray& bytes, qsizetype maxBytes) {
    const qsizetype n = std::min(bytes.size(), maxBytes);
    QString out;
    out.reserve(int(n / 16 + 1) * 80);
    for (qsizetype line = 0; line < n; line += 16) {
        out += QString("%1  ").arg(qulonglong(line), 8, 16, QChar('0'));
        QString chars;
        for (qsizetype i = line; i < line + 16; ++i) {
            if (i < n) {
                const uint8_t b = uint8_t(bytes[i]);
                out += QString("%1 ").arg(b, 2, 16, QChar('0'));
                chars += b >= 0x20 && b < 0x7F ? QChar(b) : QChar('.');
            } else {
                out += "   ";
            }
            if (i == line + 7) out += ' ';
        }
        out += ' ' + chars + '\n';
    }
    return out;
}

CCellViewerDlg::CCellViewerDlg(const STCellValue& value, const QString& columnName, int row, QWidget* parent)
    : QDialog(parent) {
    setObjectName("CellViewer");
    setWindowTitle(QString("%1, row %2").arg(columnName).arg(row + 1));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    m_pInfo = new QLabel(this);
    m_pInfo->setObjectName("CellInfo");
    m_pInfo->setWordWrap(true);
    layout->addWidget(m_pInfo);
    if (value.bBinary && !value.bytes.isEmpty()) m_picture = FindPicture(value.bytes);
    if (!m_picture.image.isNull()) {
        m_eKind = kPicture;
        m_pPicture = new QLabel(this);
        m_pPicture->setObjectName("CellPicture");
        m_pPicture->setPixmap(QPixmap::fromImage(m_picture.image));
        m_pPicture->setAlignment(Qt::AlignCenter);
        m_pScroll = new QScrollArea(this);
        m_pScroll->setWidget(m_pPicture);
        m_pScroll->setWidgetResizable(true);
        layout->addWidget(m_pScroll, 1);
        QString info = QString("%1 picture, %2 × %3 pixels; %4")
                           .arg(m_picture.strFormat)
                           .arg(m_picture.image.width())
                           .arg(m_picture.image.height())
                           .arg(Bytes(value.nSize));
        if (m_picture.nOffset > 0) info += QString(" (the picture starts after a header of %1)").arg(Bytes(uint64_t(m_picture.nOffset)));
        m_pInfo->setText(info);
    } else {
        m_eKind = value.bBinary ? kHex : kText;
        m_pText = new QPlainTextEdit(this);
        m_pText->setObjectName("CellText");
        m_pText->setReadOnly(true);
        layout->addWidget(m_pText, 1);
        if (!value.bReadable) {
            m_pInfo->setText("The value could not be read from the recovered rows.");
        } else if (value.bNull) {
            m_pInfo->setText("NULL");
        } else if (value.bBinary) {
            m_pText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
            m_pText->setLineWrapMode(QPlainTextEdit::NoWrap);
            m_pText->setPlainText(HexDump(value.bytes, kMaxHexBytes));
            QString info = "Binary value of " + Bytes(value.nSize);
            if (value.bytes.size() > kMaxHexBytes) info += ", the first " + Bytes(kMaxHexBytes) + " shown";
            if (value.bytes.isEmpty() && value.nSize > 0) info += "; too large to show here";
            m_pInfo->setText(info);
        } else {
            m_pText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            m_pText->setPlainText(value.strText);
            m_pInfo->setText(QString("%1 characters").arg(QLocale().toString(qlonglong(value.strText.size()))));
        }
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(640, 480);
}

}  // namespace tarnwick::preview
