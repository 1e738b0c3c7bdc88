/*
 * A fixed-size modal dialog that shows one tip at a time from TipList. TipIndex holds the current
 * position: NextBtnClick and PrevBtnClick move it, and showTip puts that tip in the label, with
 * the line-break marker turned into real breaks. The buttons go through Application::Guarded, so
 * an exception in a handler is handled there. An unmodified Esc is swallowed, so only the OK
 * button closes the dialog.
 */
#include "TipFrm.h"

#include "ui_TipFrm.h"

#include "Application.h"
#include "FixedDialog.h"
#include "DialogButtons.h"
#include "Fonts.h"

#include <QKeyEvent>
#include <QTime>
#include <random>

TTipsForm::TTipsForm(QWidget *parent)
    : QDialog(parent, FixedDialog::Flags),
      ui(std::make_unique<Ui::TTipsForm>())
{
    ui->setupUi(this);
    Fonts::UseDialogFont(this);
    DialogButtons::ClearDefault(this);
    ui->TipPanel->setAccessibleName(QStringLiteral("Tip"));
    ui->Image1->setAccessibleName(QStringLiteral("Light bulb"));
    connect(ui->NextBtn, &QPushButton::clicked, this, Application::Guarded(this, &TTipsForm::NextBtnClick));
    connect(ui->PrevBtn, &QPushButton::clicked, this, Application::Guarded(this, &TTipsForm::PrevBtnClick));
    connect(ui->OKBtn, &QPushButton::clicked, this, Application::Guarded(this, &TTipsForm::OKBtnClick));
}

TTipsForm::~TTipsForm() = default;

void TTipsForm::SetPanel(const QColor &color, const QPixmap &picture)
{
    QPalette panel = ui->TipPanel->palette();
    panel.setColor(QPalette::Window, color);
    ui->TipPanel->setPalette(panel);
    ui->Image1->setPixmap(picture);
    // Sized by device-independent size, so a pixmap drawn for a dense screen takes its logical
    // size.
    if (!picture.isNull())
        ui->Image1->resize(picture.deviceIndependentSize().toSize());
}

void TTipsForm::SetTitle(const QString &title, const QFont &titleFont, const QFont &tipFont)
{
    ui->TipTitleLbl->setText(title);
    ui->TipTitleLbl->setFont(titleFont);
    ui->TipTitleLbl->adjustSize();
    ui->TipLbl->setFont(tipFont);
}

void TTipsForm::SetTips(const QStringList &tips, const QString &lineBreakMarker, bool randomOrder)
{
    TipList = tips;
    LineBreakMarker = lineBreakMarker;
    RandomOrder = randomOrder;
    // Moving back has no meaning in random order, so the Prev button is hidden.
    ui->PrevBtn->setVisible(!randomOrder);
    if (tips.isEmpty()) {
        ui->TipLbl->clear();
        ui->NextBtn->setEnabled(false);
        ui->PrevBtn->setEnabled(false);
    }
}

bool TTipsForm::ShowAtStartup() const { return ui->ShowChk->isChecked(); }
void TTipsForm::SetShowAtStartup(bool show) { ui->ShowChk->setChecked(show); }

QString TTipsForm::SubstituteLineBreaks(const QString &text, const QString &marker)
{
    // An empty marker would put a break between every two characters.
    return marker.isEmpty() ? text : QString(text).replace(marker, QStringLiteral("\n"));
}

int TTipsForm::RandomPick(int count, int current, unsigned seed)
{
    // The same seed always gives the same pick.
    std::mt19937 generator(seed);
    int pick = 0;
    if (count > 1)
        pick = std::uniform_int_distribution<int>(0, count - 2)(generator);
    // Drawing from one fewer slot and stepping over current makes each other index equally likely.
    // With count 5 and current 2, a draw of 0, 1, 2 or 3 gives 0, 1, 3 or 4. With a count of 0 or
    // 1 the result is 0.
    if (pick == current && count > 1)
        ++pick;
    return pick;
}

void TTipsForm::NextBtnClick()
{
    const int count = TipList.size();
    if (count == 0)
        return;
    if (RandomOrder) {
        TipIndex = RandomPick(count, TipIndex, unsigned(QTime::currentTime().msecsSinceStartOfDay()));
    } else {
        // A stored position from an outside edit may lie below the first tip.
        TipIndex = TipIndex < count - 1 ? std::max(TipIndex, -1) + 1 : 0;
    }
    showTip();
}

void TTipsForm::PrevBtnClick()
{
    const int count = TipList.size();
    if (count == 0)
        return;
    // Index 0 wraps to the last tip, and so does any index out of range.
    TipIndex = TipIndex <= 0 || TipIndex >= count ? count - 1 : TipIndex - 1;
    showTip();
}

void TTipsForm::OKBtnClick() { accept(); }

void TTipsForm::keyPressEvent(QKeyEvent *event)
{
    // Only an unmodified Esc is swallowed. Shift+Esc and other keys still reach QDialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TTipsForm::showTip()
{
    // value() gives an empty string for an index outside the list.
    ui->TipLbl->setText(SubstituteLineBreaks(TipList.value(TipIndex), LineBreakMarker));
}
