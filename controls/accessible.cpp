#include "controls/accessible.h"

#include "controls/dial.h"
#include "controls/progressbar.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

namespace corvane {

namespace {

class AccessibleDial final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleDial(Dial *dial)
        : QAccessibleWidget(dial, QAccessible::Dial)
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
            return QString::number(dial()->value());
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return dial()->value(); }
    // What a screen reader sets is a turn like one with the keys: it raises no click.
    void setCurrentValue(const QVariant &value) override { dial()->setValue(value.toInt()); }
    QVariant maximumValue() const override { return dial()->maximum(); }
    QVariant minimumValue() const override { return dial()->minimum(); }
    QVariant minimumStepSize() const override { return dial()->singleStep(); }

private:
    Dial *dial() const { return static_cast<Dial *>(widget()); }
};

class AccessibleProgressBar final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleProgressBar(ProgressBar *bar)
        : QAccessibleWidget(bar, QAccessible::ProgressBar)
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
            return QStringLiteral("%1%").arg(qRound(bar()->filled() * 100));
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return bar()->value(); }
    void setCurrentValue(const QVariant &) override {} // the engines alone move the bar
    QVariant maximumValue() const override { return bar()->maximum(); }
    QVariant minimumValue() const override { return bar()->minimum(); }
    QVariant minimumStepSize() const override { return 1; }

private:
    ProgressBar *bar() const { return static_cast<ProgressBar *>(widget()); }
};

QAccessibleInterface *accessibleControl(const QString &className, QObject *object)
{
    if (className == QLatin1String(Dial::staticMetaObject.className()))
        return new AccessibleDial(static_cast<Dial *>(object));
    if (className == QLatin1String(ProgressBar::staticMetaObject.className()))
        return new AccessibleProgressBar(static_cast<ProgressBar *>(object));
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
