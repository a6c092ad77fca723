#include "controls/accessible.h"

#include "controls/dial.h"
#include "controls/progressbar.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

namespace corvane {

namespace {

// A control whose value a screen reader reads through the value interface.
template <typename Control> class AccessibleValueControl : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    AccessibleValueControl(Control *control, QAccessible::Role role)
        : QAccessibleWidget(control, role)
    {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return valueText();
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return control()->value(); }
    QVariant maximumValue() const override { return control()->maximum(); }
    QVariant minimumValue() const override { return control()->minimum(); }

protected:
    virtual QString valueText() const = 0;
    Control *control() const { return static_cast<Control *>(widget()); }
};

class AccessibleDial final : public AccessibleValueControl<Dial> {
public:
    explicit AccessibleDial(Dial *dial)
        : AccessibleValueControl(dial, QAccessible::Dial)
    {}

    // What a screen reader sets is a turn like one with the keys: it raises no click.
    void setCurrentValue(const QVariant &value) override { control()->setValue(value.toInt()); }
    QVariant minimumStepSize() const override { return control()->singleStep(); }

private:
    QString valueText() const override { return QString::number(control()->value()); }
};

class AccessibleProgressBar final : public AccessibleValueControl<ProgressBar> {
public:
    explicit AccessibleProgressBar(ProgressBar *bar)
        : AccessibleValueControl(bar, QAccessible::ProgressBar)
    {}

    // The share done, in percent: screen readers take a value as a share of the range from zero, so the bar's own
    // minimum of 1 and its steps would be heard as 200 percent after a join of two files.
    QVariant currentValue() const override { return control()->percentDone(); }
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    void setCurrentValue(const QVariant &) override {} // the engines alone move the bar
    QVariant minimumStepSize() const override { return 1; }

private:
    QString valueText() const override { return QStringLiteral("%1%").arg(control()->percentDone()); }
};

// The window itself: a frame to screen readers, not a filler.
class AccessibleWindow final : public QAccessibleWidget {
public:
    explicit AccessibleWindow(QWidget *window)
        : QAccessibleWidget(window, QAccessible::Window)
    {}
};

QAccessibleInterface *accessibleControl(const QString &className, QObject *object)
{
    if (className == QLatin1String(Dial::staticMetaObject.className()))
        return new AccessibleDial(static_cast<Dial *>(object));
    if (className == QLatin1String(ProgressBar::staticMetaObject.className()))
        return new AccessibleProgressBar(static_cast<ProgressBar *>(object));
    // Reached only for widgets no other factory named by a more derived class: a plain top-level QWidget.
    if (className == QLatin1String("QWidget") && object->isWidgetType() && static_cast<QWidget *>(object)->isWindow())
        return new AccessibleWindow(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

void installAccessibleControls()
{
    static const bool installed = [] {
        QAccessible::installFactory(accessibleControl);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace corvane
