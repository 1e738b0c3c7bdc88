/*
 * Implements PlacedDialog. A CentredOnScreen dialog gets the fixed frame flags, is centred after
 * each show and hands every event to the re-centring watch. An OverOwner dialog is modal without a
 * help button. Escape may be swallowed.
 */
#include "FixedDialog.h"

#include <QKeyEvent>

PlacedDialog::PlacedDialog(QWidget *parent, Placement placement, Escape escape)
    : QDialog(parent, placement == Placement::CentredOnScreen ? FixedDialog::Flags : Qt::WindowFlags()),
      m_placement(placement), m_escape(escape)
{
    if (placement == Placement::OverOwner) {
        setModal(true);
        setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    }
}

bool PlacedDialog::event(QEvent *event)
{
    if (m_placement == Placement::CentredOnScreen)
        FixedDialog::RecenterOnceFramed(this, event);
    return QDialog::event(event);
}

void PlacedDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_placement == Placement::CentredOnScreen)
        FixedDialog::CenterOnScreen(this);
}

void PlacedDialog::keyPressEvent(QKeyEvent *event)
{
    // Accepting Cancel here stops QDialog from rejecting the dialog.
    if (m_escape == Escape::KeepsOpen && event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
