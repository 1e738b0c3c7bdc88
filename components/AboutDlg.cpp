#include "AboutDlg.h"

#include "ui_AboutDlg.h"

#include "Application.h"
#include "Fonts.h"

#include <QScreen>
#include <QStyle>

TFormAbout *FormAbout = nullptr;

// BitBtn1 is the default button only: Esc does not end the box.
TFormAbout::TFormAbout(QWidget *parent) : PlacedDialog(parent, Placement::CentredOnScreen, Escape::KeepsOpen) {}

Ui::TFormAbout *TFormAbout::ui()
{
    // Built once; each later call returns the same controls.
    if (m_ui)
        return m_ui.get();
    m_ui = std::make_unique<Ui::TFormAbout>();
    Ui::TFormAbout *controls = m_ui.get();
    controls->setupUi(this);
    Fonts::UseDialogFont(this);
    QFont title;
    title.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    title.setPixelSize(16);
    title.setBold(true);
    // Set after the dialog font is applied, so that Label1 ends with the bold title font.
    controls->Label1->setFont(title);
    controls->BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    for (QLabel *label : {controls->LabelVersion, controls->LabelCopyright})
        label->adjustSize();
    connect(controls->BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    return controls;
}

bool TFormAbout::event(QEvent *event)
{
    // Showing polishes the window first; so does ensurePolished().
    if (event->type() == QEvent::Polish)
        ui();
    return PlacedDialog::event(event);
}

TFormAbout::~TFormAbout() = default;

void TFormAbout::FormShow()
{
    // Set before every read, so the labels always describe the running executable.
    VersionInfo1.FileName = Application::ExeName();
    ui()->LabelVersion->setText(QStringLiteral("Version: ") + VersionInfo1.GetFileVersion());
    ui()->LabelVersion->adjustSize();
    ui()->LabelCopyright->setText(VersionInfo1.GetLegalCopyright());
    ui()->LabelCopyright->adjustSize();
    ui()->LabelComments->setText(VersionInfo1.GetFileDescription());
}

void TFormAbout::showEvent(QShowEvent *event)
{
    // The base class runs first, then the labels are filled.
    PlacedDialog::showEvent(event);
    // A failed read is reported, and the box still opens.
    Application::Guard([this] { FormShow(); });
}
