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

QString TTipsForm::SubstituteLineBreaks(const QString &text, const QString &marker)
{
    // An empty marker would put a break between every two characters.
    return marker.isEmpty() ? text : QString(text).replace(marker, QStringLiteral("\n"));
}

int TTipsForm::RandomPick(int count, int current, unsigned seed)
{
    std::mt19937 generator(seed);
    int pick = 0;
    if (count > 1)
        pick = std::uniform_int_distribution<int>(0, count - 2)(generator);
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
    TipIndex = TipIndex <= 0 || TipIndex >= count ? count - 1 : TipIndex - 1;
    showTip();
}

void TTipsForm::OKBtnClick() { accept(); }

void TTipsForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TTipsForm::showTip()
{
    ui->TipLbl->setText(SubstituteLineBreaks(TipList.value(TipIndex), LineBreakMarker));
}
