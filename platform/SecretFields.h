#pragma once

class QLineEdit;

// Fields that take a secret (a passphrase) and what they show to the rest of
// the desktop. Qt's own accessible line edit sends every character typed into
// any line edit, echoing or not, as a text event on the accessibility bus,
// and the whole text when the field is cleared: every program of the user's
// session can listen there. A line edit that does not echo is shown instead
// as a password field without a text interface: its name, its role and a
// mask as its value, and no text; Qt's bridge sends no text events for an
// object without a text interface.
namespace SecretFields {
// Registers the accessible stand-in for line edits that do not echo: a
// function pointer added to Qt's list, nothing more. Once is enough; again
// does no harm.
void InstallAccessibility();

// Makes edit a field that does not echo, and drops an accessible interface
// made for it while it still echoed (a field is made and given its parent
// before its echo mode is set, and the bridge may have asked for one then).
void Conceal(QLineEdit *edit);
}
