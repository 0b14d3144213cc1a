#include "Component.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHash>
#include <QMetaObject>
#include <QWidget>

namespace vcl {

namespace {

const char* const ClassNameProperty = "vclClassName";
const char* const ControlIdProperty = "controlId";

QHash<QString, ComponentFactory>& classRegistry()
{
    static QHash<QString, ComponentFactory> registry;
    return registry;
}

QString registryKey(const QString& name) { return name.toUpper(); }

} // namespace

QString className(const QObject* component)
{
    if (!component)
        return {};
    const QVariant own = component->property(ClassNameProperty);
    if (own.isValid())
        return own.toString();
    QString name = QString::fromLatin1(component->metaObject()->className());
    const qsizetype scope = name.lastIndexOf(QLatin1String("::"));
    return scope < 0 ? name : name.mid(scope + 2);
}

void setClassName(QObject* component, const QString& name) { component->setProperty(ClassNameProperty, name); }

bool isClass(const QObject* component, const QString& name)
{
    return component && className(component).compare(name, Qt::CaseInsensitive) == 0;
}

QObjectList components(const QObject* owner) { return owner ? owner->children() : QObjectList{}; }

QObject* findComponent(const QObject* owner, const QString& name)
{
    for (QObject* child : components(owner))
        if (child->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return child;
    return nullptr;
}

QObject* findComponentOfClass(const QObject* owner, const QString& name)
{
    for (QObject* child : components(owner))
        if (isClass(child, name))
            return child;
    return nullptr;
}

void setControlId(QObject* control, int id) { control->setProperty(ControlIdProperty, id); }

int controlId(const QObject* control) { return control ? control->property(ControlIdProperty).toInt() : 0; }

QWidget* findControl(const QWidget* window, int id)
{
    if (!window || id == 0)
        return nullptr;
    for (QWidget* child : window->findChildren<QWidget*>())
        if (controlId(child) == id)
            return child;
    return nullptr;
}

QWidget* controlAt(const QWidget* parent, const QPoint& pos)
{
    QWidget* control = parent ? parent->childAt(pos) : nullptr;
    while (control && control != parent) {
        QWidget* owner = control->parentWidget();
        if (!qobject_cast<QAbstractScrollArea*>(owner) && !qobject_cast<QAbstractSpinBox*>(owner) &&
            !qobject_cast<QComboBox*>(owner))
            break;
        control = owner;
    }
    return control;
}

void registerClass(const QString& name, ComponentFactory factory) { classRegistry().insert(registryKey(name), std::move(factory)); }

bool isRegisteredClass(const QString& name) { return classRegistry().contains(registryKey(name)); }

QObject* createComponent(const QString& name, QObject* owner)
{
    const auto it = classRegistry().constFind(registryKey(name));
    if (it == classRegistry().constEnd())
        return nullptr;
    QObject* made = (*it)(owner);
    if (made && className(made).compare(name, Qt::CaseInsensitive) != 0)
        setClassName(made, name);
    return made;
}

QObject* newOfSameClass(const QObject* model, QObject* owner) { return createComponent(className(model), owner); }

} // namespace vcl
