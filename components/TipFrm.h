#pragma once

#include <QDialog>
#include <QStringList>
#include <memory>

namespace Ui { class TTipsForm; }

// The tip-of-the-day window: a picture, a title, one tip and the buttons to
// step through the tips. Created, filled and destroyed by TKELTipDlg::Execute.
class TTipsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TTipsForm(QWidget *parent = nullptr);
    ~TTipsForm() override;

    QStringList TipList;      // the dialog's own copy of the tips
    qint32 TipIndex = 0;      // the tip on display; -1 is the place before the first
    QString LineBreakMarker;  // stands for a line break inside a tip
    bool RandomOrder = false;

    // The panel's colour and the picture beside the title.
    void SetPanel(const QColor &color, const QPixmap &picture);
    // The title line above the tip, and the fonts of the title and the tip.
    void SetTitle(const QString &title, const QFont &titleFont, const QFont &tipFont);
    // The tips to step through, each marker in them a line break; with no tips
    // there is nothing to step through. The first tip is not shown yet.
    void SetTips(const QStringList &tips, const QString &lineBreakMarker, bool randomOrder);
    // The " Show tips at startup" check box.
    bool ShowAtStartup() const;
    void SetShowAtStartup(bool show);

    void NextBtnClick();
    void PrevBtnClick();
    void OKBtnClick();

    // text with every marker replaced by a line break, from left to right.
    static QString SubstituteLineBreaks(const QString &text, const QString &marker);
    // A pick in 0 .. count - 2 (0 for one tip), moved up by one when it equals current.
    static int RandomPick(int count, int current, unsigned seed);

protected:
    // The dialog has no cancel button, so Esc does not close it.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showTip();

    std::unique_ptr<Ui::TTipsForm> ui;
};
