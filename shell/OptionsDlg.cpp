#include "OptionsDlg.h"

#include "ui_OptionsDlg.h"

#include "Application.h"
#include "DialogButtons.h"
#include "Fonts.h"
#include "Options.h"

#include <QScreen>

TFormOptions *FormOptions = nullptr;

TFormOptions::TFormOptions(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TFormOptions>())
{
    ui->setupUi(this);
    DialogButtons::ClearDefault(this);
    Fonts::UseDialogFont(this);
    setModal(true);

    connect(ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->Button3, &QPushButton::clicked, this, &QDialog::reject);
}

TFormOptions::~TFormOptions() = default;

void TFormOptions::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centred on the screen.
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFormOptions::OptionsToControls()
{
    ui->CheckBoxShowProjectWelcomeDialog->setChecked(Options.ShowProjectDefinitionDialog);
    ui->CheckBoxShowTipsOnStartUp->setChecked(Options.ShowTips);
    ui->CheckBoxMakeBackUpFiles->setChecked(Options.BULicenses);
    ui->MaskEditBUExt->setText(Options.BUExt);
    ui->CheckBoxPromptToSaveOnClose->setChecked(Options.PromptDirty);
}

void TFormOptions::ControlsToOptions()
{
    Options.ShowProjectDefinitionDialog = ui->CheckBoxShowProjectWelcomeDialog->isChecked();
    Options.ShowTips = ui->CheckBoxShowTipsOnStartUp->isChecked();
    Options.BULicenses = ui->CheckBoxMakeBackUpFiles->isChecked();
    Options.BUExt = ui->MaskEditBUExt->text();
    Options.PromptDirty = ui->CheckBoxPromptToSaveOnClose->isChecked();
}

