/*
 * Hides decorative pictures from screen readers. MarkDecorative tags a widget with a property. It
 * also installs an accessibility factory that answers for tagged widgets with an interface that
 * reports no text, invisible and not focusable.
 */
#include "Decorative.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace {
const char kDecorative[] = "brimvaleDecorative";

class DecorativeAccessible : public QAccessibleWidget
{
public:
    explicit DecorativeAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}
    QString text(QAccessible::Text) const override { return QString(); }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        state.focusable = false;
        return state;
    }
};

QAccessibleInterface *accessibleFor(const QString &, QObject *object)
{
    // Untagged objects get nullptr, which leaves them to Qt's other factories.
    if (object && object->isWidgetType() && object->property(kDecorative).toBool())
        return new DecorativeAccessible(static_cast<QWidget *>(object));
    return nullptr;
}
}

void MarkDecorative(QWidget *picture)
{
    // The static initializer installs the factory on the first call only.
    static const bool factoryInstalled = (QAccessible::installFactory(accessibleFor), true);
    Q_UNUSED(factoryInstalled);
    picture->setProperty(kDecorative, true);
    picture->setAccessibleName(QString());
    picture->setAccessibleDescription(QString());
}
