#pragma once
// The program's dialogs: Option (the save location), Confirm (asked before work is stopped),
// About, and the hidden progress dialog shown while temporary files are removed.
#include <QDialog>
#include <functional>

class QLineEdit;
class QLabel;
class QProgressBar;
class QRadioButton;

class COptionDlg : public QDialog {
    Q_OBJECT
public:
    COptionDlg(const QString& startDirectory, QWidget* parent);
    QLineEdit* GetLocationEdit() const { return m_pEdit; }
    QRadioButton* GetIsoDatesChoice() const { return m_pIsoDates; }
    // Apply: store the text (even empty), tell the views, close as OK.
    void Apply();

signals:
    void applied();

private:
    void Browse();
    QString m_strStartDirectory;
    QLineEdit* m_pEdit;
    QRadioButton* m_pLocaleDates;
    QRadioButton* m_pIsoDates;
};

class CDlgConformation : public QDialog {
    Q_OBJECT
public:
    // question: what Yes stops ("Stop the recovery?").
    CDlgConformation(QWidget* parent, const QString& question);
    // Tests answer the dialog without a user: when set, exec() returns what it returns.
    static void SetAutoAnswerForTesting(std::function<int()> answer) { s_autoAnswer = std::move(answer); }
    static int GetShownCountForTesting() { return s_nShown; }
    int exec() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static std::function<int()> s_autoAnswer;
    static int s_nShown;
};

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class CDeleteTempFilesDlg : public QDialog {
    Q_OBJECT
public:
    explicit CDeleteTempFilesDlg(QWidget* parent);
    QProgressBar* GetProgress() const { return m_pProgress; }

private:
    QProgressBar* m_pProgress;
};

// Dialog units of the dialog font, so the dialogs keep their proportions at any font size.
QPoint DialogUnitsToPixels(const QFont& font, int x, int y);
