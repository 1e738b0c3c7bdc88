#include "OptionsDlg.h"

#include "ui_OptionsDlg.h"

#include "Application.h"
#include "FixedDialog.h"
#include "DialogButtons.h"
#include "Fonts.h"
#include "Files.h"
#include "HtmlHelp.h"
#include "MainForm.h"
#include "Options.h"
#include "context_ids.h"

#include <QScreen>

TFormOptions *FormOptions = nullptr;

TFormOptions::TFormOptions(QWidget *parent)
    : QDialog(parent, FixedDialog::Flags),
      ui(std::make_unique<Ui::TFormOptions>())
{
    ui->setupUi(this);
    DialogButtons::ClearDefault(this);
    Fonts::UseDialogFont(this);
    setModal(true);

    connect(ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->Button3, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->ButtonHelp, &QPushButton::clicked, this, Application::Guarded(this, &TFormOptions::ButtonHelpClick));
    connect(ui->GroupBox4, &QWidget::customContextMenuRequested, this, Application::Guarded(this, &TFormOptions::GroupBox4ContextPopup));
    connect(ui->GroupBox2, &QWidget::customContextMenuRequested, this, Application::Guarded(this, &TFormOptions::GroupBox2ContextPopup));
    connect(ui->GroupBox3, &QWidget::customContextMenuRequested, this, Application::Guarded(this, &TFormOptions::GroupBox3ContextPopup));
}

TFormOptions::~TFormOptions() = default;

void TFormOptions::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centred on the screen.
    FixedDialog::CenterOnScreen(this);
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


void TFormOptions::ButtonHelpClick()
{
    Files::SetCurrentDir(Application::ExeDir());
    HtmlHelp(Application::MainForm(), Application::HelpFile(), HH_HELP_CONTEXT, IDH_OPTIONS_DIALOG);
}

void TFormOptions::GroupBox4ContextPopup() { FormMain->ShowHelpPopup(1734, ui->GroupBox4); }
void TFormOptions::GroupBox2ContextPopup() { FormMain->ShowHelpPopup(1735, ui->GroupBox2); }
void TFormOptions::GroupBox3ContextPopup() { FormMain->ShowHelpPopup(1736, ui->GroupBox3); }
