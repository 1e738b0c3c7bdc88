/*
 * Builds the welcome dialog from its generated form, reports the chosen radio button and the tick
 * box, and runs it at start-up. RunWelcomeStep drives it: it shows the dialog only while
 * Options.ShowProjectDefinitionDialog is set. Afterwards it writes the tick box back into that
 * option and, on OK only, stores Request() in StartupRequest. The buttons only close the dialog;
 * the choice is read once it has closed.
 */
#include "ProjectDefinition.h"

#include "ui_ProjectDefinition.h"

#include "Application.h"
#include "DialogButtons.h"
#include "Fonts.h"
#include "MainForm.h"
#include "Options.h"
#include "Pictures.h"
#include "Decorative.h"

#include <QScreen>

namespace {
// Every picture is rendered at 32 by 32 pixels, whatever sizes the icon itself holds.
QPixmap picture(const char *name)
{
    return Pictures::Icon(QLatin1String(name)).pixmap(32, 32);
}
}

TProjectDefinitionDlg::TProjectDefinitionDlg(QWidget *parent)
    : PlacedDialog(parent, Placement::CentredOnScreen),
      ui(std::make_unique<Ui::TProjectDefinitionDlg>())
{
    ui->setupUi(this);
    DialogButtons::ClearDefault(this);
    Fonts::UseDialogFont(this);
    setWindowIcon(Pictures::Icon(QStringLiteral("app")));
    ui->Image1->setPixmap(picture("open"));
    ui->Image2->setPixmap(picture("recent"));
    ui->Image4->setPixmap(picture("new"));
    // Each picture only repeats its radio button's words.
    for (QLabel *image : {ui->Image1, ui->Image2, ui->Image4})
        MarkDecorative(image);
    // OK and Cancel just end exec() with Accepted or Rejected; what the user chose is read
    // afterwards through Request and DontAskAgain.
    connect(ui->ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TProjectDefinitionDlg::~TProjectDefinitionDlg() = default;

// Runs each time the dialog becomes the active window, so the whole application comes forward with
// it.
void TProjectDefinitionDlg::FormActivate() { Application::BringToFront(); }

void TProjectDefinitionDlg::showEvent(QShowEvent *event)
{
    // The base class shows and places the dialog first; only then is focus moved. When no radio
    // button is checked, focus stays where the form put it.
    PlacedDialog::showEvent(event);
    // The focus starts on the chosen answer.
    for (QRadioButton *choice : {ui->RadioButtonOpenExisting, ui->RadioButtonOpenLast, ui->RadioButtonCreateBlank})
        if (choice->isChecked())
            choice->setFocus();
}

void TProjectDefinitionDlg::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Losing activation also sends ActivationChange; the isActiveWindow test lets only the gain of
    // activation reach FormActivate.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Application::Guard([this] { FormActivate(); });
}

TStartupRequest TProjectDefinitionDlg::Request() const
{
    // The buttons are tested in this order, so if more than one were checked, Create blank would
    // win; with none checked the result is srNone.
    if (ui->RadioButtonCreateBlank->isChecked())
        return srNewProject;
    if (ui->RadioButtonOpenExisting->isChecked())
        return srOpenProject;
    if (ui->RadioButtonOpenLast->isChecked())
        return srOpenLastProject;
    return srNone;
}

bool TProjectDefinitionDlg::DontAskAgain() const { return ui->CheckBoxDontAskProjectAgain->isChecked(); }

void RunWelcomeStep(TProjectDefinitionDlg &dialog)
{
    if (!Options.ShowProjectDefinitionDialog)
        return;
    Application::BringToFront();
    const int result = dialog.exec();
    // The tick box is applied even after Cancel, so cancelling with it ticked still stops the
    // dialog from appearing next time.
    Options.ShowProjectDefinitionDialog = !dialog.DontAskAgain();
    // Only OK changes StartupRequest; Cancel or the close box leave whatever value it held before.
    if (result == QDialog::Accepted)
        StartupRequest = dialog.Request();
}
