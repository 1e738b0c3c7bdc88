#include "SecretFields.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLineEdit>
#include <QStyle>

namespace {
bool echoes(const QLineEdit *edit) { return edit->echoMode() == QLineEdit::Normal; }

// A line edit that does not echo, as assistive technology sees it. No text
// interface and no editable text interface: nothing can read the text, and
// the bridge drops the text events Qt's line edit sends for it.
class SecretEditAccessible : public QAccessibleWidget
{
public:
    explicit SecretEditAccessible(QLineEdit *edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.passwordEdit = true;
        state.editable = !edit()->isReadOnly();
        state.readOnly = edit()->isReadOnly();
        return state;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Value)
            return QAccessibleWidget::text(t);
        // How many characters are in the field, as the field itself shows it;
        // nothing at all for a field that shows nothing.
        if (echoes(edit()) || edit()->echoMode() == QLineEdit::NoEcho)
            return {};
        const QChar mask(edit()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit()));
        return QString(edit()->text().size(), mask);
    }

    void setText(QAccessible::Text, const QString &) override {}

private:
    QLineEdit *edit() const { return static_cast<QLineEdit *>(widget()); }
};

QAccessibleInterface *secretFieldFactory(const QString &, QObject *object)
{
    auto *edit = qobject_cast<QLineEdit *>(object);
    if (edit && !echoes(edit))
        return new SecretEditAccessible(edit);
    return nullptr;
}
}

namespace SecretFields {
void InstallAccessibility() { QAccessible::installFactory(secretFieldFactory); }

void Conceal(QLineEdit *edit)
{
    InstallAccessibility();
    edit->setEchoMode(QLineEdit::Password);
    // An interface with a text interface is Qt's own, made while the field
    // still echoed; the next one asked for comes from the factory above.
    QAccessibleInterface *known = QAccessible::queryAccessibleInterface(edit);
    if (known && known->textInterface())
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
}
}
