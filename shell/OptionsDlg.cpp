#include "OptionsDlg.h"

#include "ui_OptionsDlg.h"

#include "Application.h"
#include "DialogButtons.h"
#include "Fonts.h"
#include "Files.h"
#include "HtmlHelp.h"
#include "MainForm.h"
#include "MessageBoxes.h"
#include "Options.h"
#include "context_ids.h"

#include <QAction>
#include <QScreen>

TFormOptions *FormOptions = nullptr;

// Centred on the screen. No button is the dialog's cancel button: Esc does nothing here.
TFormOptions::TFormOptions(QWidget *parent) : PlacedDialog(parent, Placement::CentredOnScreen, Escape::KeepsOpen)
{
    setModal(true);
}

Ui::TFormOptions *TFormOptions::ui()
{
    if (m_ui)
        return m_ui.get();
    m_ui = std::make_unique<Ui::TFormOptions>();
    Ui::TFormOptions *controls = m_ui.get();
    controls->setupUi(this);
    DialogButtons::ClearDefault(this);
    Fonts::UseDialogFont(this);

    connect(controls->Button1, &QPushButton::clicked, this, Application::Guarded(this, &TFormOptions::Button1Click));
    connect(controls->Button3, &QPushButton::clicked, this, &QDialog::reject);
    connect(controls->ButtonHelp, &QPushButton::clicked, this, Application::Guarded(this, &TFormOptions::ButtonHelpClick));
    // F1 does what Help does: the main window's F1 does not reach a dialog.
    auto *helpKey = new QAction(this);
    helpKey->setObjectName(QStringLiteral("OptionsHelpKey"));
    helpKey->setShortcut(QKeySequence(Qt::Key_F1));
    helpKey->setShortcutContext(Qt::WindowShortcut);
    connect(helpKey, &QAction::triggered, this, Application::Guarded(this, &TFormOptions::ButtonHelpClick));
    addAction(helpKey);
    connect(controls->GroupBox4, &QWidget::customContextMenuRequested, this, Application::Guarded(this, &TFormOptions::GroupBox4ContextPopup));
    connect(controls->GroupBox2, &QWidget::customContextMenuRequested, this, Application::Guarded(this, &TFormOptions::GroupBox2ContextPopup));
    connect(controls->GroupBox3, &QWidget::customContextMenuRequested, this, Application::Guarded(this, &TFormOptions::GroupBox3ContextPopup));
    return controls;
}

bool TFormOptions::event(QEvent *event)
{
    // Showing polishes the window first; so does ensurePolished().
    if (event->type() == QEvent::Polish)
        ui();
    return PlacedDialog::event(event);
}

TFormOptions::~TFormOptions() = default;

void TFormOptions::OptionsToControls()
{
    ui()->CheckBoxShowProjectWelcomeDialog->setChecked(Options.ShowProjectDefinitionDialog);
    ui()->CheckBoxShowTipsOnStartUp->setChecked(Options.ShowTips);
    ui()->CheckBoxMakeBackUpFiles->setChecked(Options.BULicenses);
    m_storedExtension = Options.BUExt;
    ui()->MaskEditBUExt->setText(Options.BUExt);
    ui()->CheckBoxPromptToSaveOnClose->setChecked(Options.PromptDirty);
    // setText clears the field's modified flag: from here on it tells an edit by the user.
}

void TFormOptions::ControlsToOptions()
{
    Options.ShowProjectDefinitionDialog = ui()->CheckBoxShowProjectWelcomeDialog->isChecked();
    Options.ShowTips = ui()->CheckBoxShowTipsOnStartUp->isChecked();
    Options.BULicenses = ui()->CheckBoxMakeBackUpFiles->isChecked();
    // A field the user never touched keeps the stored extension as it is,
    // even one that the mask cannot show (empty, or too long).
    Options.BUExt = ui()->MaskEditBUExt->isModified() ? ui()->MaskEditBUExt->text() : m_storedExtension;
    Options.PromptDirty = ui()->CheckBoxPromptToSaveOnClose->isChecked();
}

void TFormOptions::Button1Click()
{
    // The extension's mask wants a letter or digit after the dot; one that
    // the user made incomplete is refused, as a masked edit refuses it, and
    // the dialog stays. An untouched field is never refused.
    QLineEdit *extension = ui()->MaskEditBUExt;
    if (extension->isModified() && !extension->hasAcceptableInput()) {
        MessageBoxes::ShowError(QStringLiteral("The back-up file extension is incomplete: type a dot and one to "
                                               "three letters or digits, or press Cancel to abandon your changes."));
        extension->setFocus();
        extension->selectAll();
        return;
    }
    accept();
}

void TFormOptions::ButtonHelpClick()
{
    Files::SetCurrentDir(Application::ExeDir());
    HtmlHelp(Application::MainForm(), Application::HelpFile(), HH_HELP_CONTEXT, IDH_OPTIONS_DIALOG);
}

void TFormOptions::GroupBox4ContextPopup() { FormMain->ShowHelpPopup(1734, ui()->GroupBox4); }
void TFormOptions::GroupBox2ContextPopup() { FormMain->ShowHelpPopup(1735, ui()->GroupBox2); }
void TFormOptions::GroupBox3ContextPopup() { FormMain->ShowHelpPopup(1736, ui()->GroupBox3); }
