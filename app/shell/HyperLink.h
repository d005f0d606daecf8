#pragma once
// A link control: text in the link colour with a line under it, the hand cursor, and on a
// click the target opened by the desktop, then a command to the parent.
#include <QColor>
#include <QFont>
#include <QWidget>
#include <cstdint>

class CHyperLink : public QWidget {
    Q_OBJECT
public:
    CHyperLink(uint32_t controlId, QWidget* parent);

    void SetText(const QString& text);
    void SetTarget(const QString& target);
    void SetFont(const QString& face, int height, int weight, bool italic);
    QString GetText() const { return m_strText; }
    QString GetTarget() const { return m_strTarget; }
    bool IsNeedsResize() const { return m_bNeedsResize; }
    void SetNavigate(bool navigate) { m_bNavigate = navigate; }
    // The size the link gives itself for its text: 2 pixels more than the text (no wider than
    // the room its view leaves; a longer text is cut in the middle), at least 18 high.
    QSize SizeForText() const;

signals:
    void clicked(uint32_t controlId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    uint32_t m_nControlId;
    QString m_strText;
    QString m_strTarget;
    QFont m_font;
    QColor m_clrLink{0, 0, 255};
    QColor m_clrHover{255, 0, 0};
    QColor m_clrPressed{200, 0, 225};
    bool m_bNavigate = true;
    bool m_bUnderlineAlways = false;
    bool m_bHovered = false;
    bool m_bPressed = false;
    bool m_bNeedsResize = true;
};
