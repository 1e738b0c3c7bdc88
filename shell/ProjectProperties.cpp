/*
 * Builds and runs the License Project window, whose General page line edits mirror a TLicFile.
 * Each edit marks the window dirty, and text the user types or pastes loses the characters
 * TLicFile forbids. ShowLicFile fills the edits and StoreLicFile reads them back;
 * SetProjectFileName keeps the caption and title in step with the file name. PageChangeControl
 * walks the tab pages for Next and Back, and the close box and Abort Changes both end in
 * closeEvent, which asks FormClose whether the window may go. Button and context-menu handlers are
 * connected through Application::Guarded.
 */
#include "ProjectProperties.h"

#include "ui_ProjectProperties.h"

#include "Application.h"
#include "Files.h"
#include "Fonts.h"
#include "HtmlHelp.h"
#include "MainForm.h"
#include "MessageBoxes.h"
#include "Pictures.h"
#include "context_ids.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QTimer>
#include <QMdiSubWindow>

#include <limits>

namespace {
const QString kNewCaption = QStringLiteral("License File Properties");
const QString kCaptionSuffix = QStringLiteral(" License Project");
}

// The widget is created without a parent; owner is kept only to decide later whether help pop-ups
// appear. LicFile starts as a default-constructed TLicFile.
TFormProjectProperties::TFormProjectProperties(QWidget *owner)
    : QWidget(nullptr), LicFile(std::make_unique<TLicFile>()), ui(std::make_unique<Ui::TFormProjectProperties>()),
      m_owner(owner)
{
    ui->setupUi(this);
    Fonts::UseDialogFont(this);
    setWindowIcon(Pictures::Icon(QStringLiteral("project")));
    m_caption = kNewCaption;
    setWindowTitle(kNewCaption);
    ui->PageControlPropertiesTabs->setCurrentWidget(ui->TabSheetGeneral);
    // Typing starts in the first field rather than on the page tabs.
    setFocusProxy(ui->EditProductName);
    ui->BitBtnAbortChanges->setIcon(Pictures::Icon(QStringLiteral("abort")));
    ui->BitBtnSave->setIcon(Pictures::Icon(QStringLiteral("check")));

    // The order of this list must match TLicFile::FieldLabels(), as edit i is told about with
    // labels.value(i); a shorter label list gives an empty label rather than a crash.
    const QList<QLineEdit *> edits = {ui->EditProductName,  ui->EditDescription,  ui->EditTextSN,
                                      ui->EditCoName,       ui->EditUserName,     ui->EditUserAddress1,
                                      ui->EditUserAddress2, ui->EditUserAddress3, ui->EditUserPhone,
                                      ui->EditUserEMail};
    const QStringList labels = TLicFile::FieldLabels();
    for (int i = 0; i < edits.size(); ++i) {
        QLineEdit *edit = edits[i];
        // QLineEdit otherwise cuts text at 32767 characters.
        edit->setMaxLength(std::numeric_limits<int>::max());  // no field has a length limit
        // textChanged fires for setText as well as for typing, so ShowLicFile also sets the dirty
        // flag.
        connect(edit, &QLineEdit::textChanged, this, [this] { SetDirty(true); });
        const QString label = labels.value(i);
        // textEdited fires only for the user's edits, not for setText, so the setText inside
        // keepFieldRule does not run the check again.
        connect(edit, &QLineEdit::textEdited, this, [this, edit, label](const QString &text) { keepFieldRule(edit, label, text); });
    }

    connect(ui->ButtonNext, &QPushButton::clicked, this, Application::Guarded(this, &TFormProjectProperties::ButtonNextClick));
    connect(ui->ButtonBack, &QPushButton::clicked, this, Application::Guarded(this, &TFormProjectProperties::ButtonBackClick));
    connect(ui->BitBtnSave, &QPushButton::clicked, this, Application::Guarded(this, &TFormProjectProperties::BitBtnSaveClick));
    connect(ui->BitBtnAbortChanges, &QPushButton::clicked, this, Application::Guarded(this, &TFormProjectProperties::BitBtnAbortChangesClick));
    connect(ui->ButtonPropertiesHelp, &QPushButton::clicked, this, Application::Guarded(this, &TFormProjectProperties::ButtonPropertiesHelpClick));
    connect(ui->GroupBox14, &QWidget::customContextMenuRequested, this, Application::Guarded(this, &TFormProjectProperties::GroupBox14ContextPopup));
    connect(ui->GroupBox1, &QWidget::customContextMenuRequested, this, Application::Guarded(this, &TFormProjectProperties::GroupBox1ContextPopup));
    connect(ui->GroupBox8, &QWidget::customContextMenuRequested, this, Application::Guarded(this, &TFormProjectProperties::GroupBox8ContextPopup));
}

TFormProjectProperties::~TFormProjectProperties() = default;

void TFormProjectProperties::ShowLicFile(const TLicFile &licFile)
{
    ui->EditProductName->setText(licFile.HostProductName());
    ui->EditDescription->setText(licFile.HostDescription());
    ui->EditTextSN->setText(licFile.HostSerialNumber());
    ui->EditCoName->setText(licFile.CoName());
    ui->EditUserName->setText(licFile.UserName());
    ui->EditUserAddress1->setText(licFile.UserAddress1());
    ui->EditUserAddress2->setText(licFile.UserAddress2());
    ui->EditUserAddress3->setText(licFile.UserAddress3());
    ui->EditUserPhone->setText(licFile.UserPhone());
    ui->EditUserEMail->setText(licFile.UserEMail());
}

void TFormProjectProperties::StoreLicFile(TLicFile &licFile) const
{
    licFile.SetHostProductName(ui->EditProductName->text());
    licFile.SetHostDescription(ui->EditDescription->text());
    licFile.SetHostSerialNumber(ui->EditTextSN->text());
    licFile.SetCoName(ui->EditCoName->text());
    licFile.SetUserName(ui->EditUserName->text());
    licFile.SetUserAddress1(ui->EditUserAddress1->text());
    licFile.SetUserAddress2(ui->EditUserAddress2->text());
    licFile.SetUserAddress3(ui->EditUserAddress3->text());
    licFile.SetUserPhone(ui->EditUserPhone->text());
    licFile.SetUserEMail(ui->EditUserEMail->text());
}

void TFormProjectProperties::keepFieldRule(QLineEdit *edit, const QString &label, const QString &text)
{
    // An empty fault means the text is acceptable and is left exactly as typed.
    const QString fault = TLicFile::FieldTextFault(text);
    if (fault.isEmpty())
        return;
    // What was pasted or dropped keeps its other characters; the cursor stays after them.
    const QString allowed = TLicFile::FieldTextAllowed(text);
    // The cursor moves left by the number of characters removed before it: with the cursor at 5
    // and two forbidden characters among the first five, the allowed prefix has 3 characters, so
    // the cursor goes to 5 - (5 - 3) = 3.
    const int cursor = edit->cursorPosition() - int(text.left(edit->cursorPosition()).size()
                                                    - TLicFile::FieldTextAllowed(text.left(edit->cursorPosition())).size());
    edit->setText(allowed);
    edit->setCursorPosition(cursor);
    // Told once the edit is over, not from inside it.
    QTimer::singleShot(0, this, [label, fault] {
        MessageBoxes::ShowInformation(
            QStringLiteral("The %1 field cannot hold %2: it was left out.").arg(label, fault));
    });
}

void TFormProjectProperties::SetDirty(bool dirty)
{
    // Setting the same value returns early, so DirtyChanged is emitted only on a real flip.
    if (dirty == m_dirty)
        return;
    m_dirty = dirty;
    emit DirtyChanged(dirty);
}

int TFormProjectProperties::HelpContext() const
{
    // Only the General page has a topic; every other page reports 0.
    return ui->PageControlPropertiesTabs->currentWidget() == ui->TabSheetGeneral ? IDH_GENERAL_PAGE : 0;
}

void TFormProjectProperties::SetProjectFileName(const QString &fileName)
{
    // The same name returns at once and leaves caption and title untouched; kNewCaption stays
    // until a first name is set.
    if (fileName == m_projectFileName)
        return;
    m_projectFileName = fileName;
    // The caption is the file's display name with " License Project" after it, e.g. a file
    // Tool.lpj gives a caption built from its display name followed by that suffix.
    m_caption = Files::DisplayName(Files::ExtractFileName(fileName)) + kCaptionSuffix;
    // Qt reads "[*]" in a title as the place of its modified mark and writes "[*]" for "[*][*]".
    setWindowTitle(QString(m_caption).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")));
}

void TFormProjectProperties::PageChangeControl(Direction direction)
{
    QTabWidget *pages = ui->PageControlPropertiesTabs;
    const int count = pages->count();
    const int step = direction == Direction::Forward ? 1 : -1;
    int index = pages->currentIndex();
    // A move is tried only when the current page is not already the last (forward) or the first
    // (backward).
    const bool canMove = direction == Direction::Forward ? index < count - 1 : index > 0;
    if (canMove) {
        // Pages whose tab is hidden are passed over.
        for (int i = index + step; i >= 0 && i < count; i += step) {
            if (pages->isTabVisible(i)) {
                pages->setCurrentIndex(i);
                break;
            }
        }
    }
    // The buttons are judged from the page actually reached: with three pages, moving forward from
    // index 1 to 2 disables Next and enables Back. The button for the other direction is always
    // enabled.
    index = pages->currentIndex();
    if (direction == Direction::Forward) {
        if (index == count - 1)
            ui->ButtonNext->setEnabled(false);
        ui->ButtonBack->setEnabled(true);
    } else {
        if (index == 0)
            ui->ButtonBack->setEnabled(false);
        ui->ButtonNext->setEnabled(true);
    }
}

void TFormProjectProperties::ButtonNextClick() { PageChangeControl(Direction::Forward); }
void TFormProjectProperties::ButtonBackClick() { PageChangeControl(Direction::Backward); }

void TFormProjectProperties::BitBtnAbortChangesClick()
{
    // The same road as the close box.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        frame->close();
    else
        close();
}

void TFormProjectProperties::closeEvent(QCloseEvent *event)
{
    // mayClose starts false, so unless FormClose returns true the event is ignored and the window
    // stays open.
    bool mayClose = false;
    Application::Guard([&] { mayClose = FormClose(); });
    if (mayClose)
        event->accept();
    else
        event->ignore();
}

void TFormProjectProperties::ButtonPropertiesHelpClick()
{
    // The help file lies beside the executable. The current folder stays as it
    // is: it is where the project file dialogs start.
    HtmlHelp(Application::MainForm(), Application::ExeDir() + QLatin1Char('/') + Application::HelpFile(), HH_HELP_CONTEXT,
             IDH_PROJECT_WINDOW);
}

void TFormProjectProperties::showHelpPopup(int textId, QWidget *control)
{
    // The pop-ups hang from the main window; under any other owner there are none.
    if (m_owner && m_owner == FormMain)
        FormMain->ShowHelpPopup(textId, control);
}

// Each group box passes its own pop-up text id to showHelpPopup together with itself as the
// control the pop-up belongs to.
void TFormProjectProperties::GroupBox14ContextPopup() { showHelpPopup(1708, ui->GroupBox14); }
void TFormProjectProperties::GroupBox1ContextPopup() { showHelpPopup(1709, ui->GroupBox1); }
void TFormProjectProperties::GroupBox8ContextPopup() { showHelpPopup(1710, ui->GroupBox8); }
