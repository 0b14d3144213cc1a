#pragma once
// Components over QObject: a component's name is its objectName(), its owner
// the QObject parent that frees it, its class name the name the system uses
// for it (the vclClassName property where that differs from the C++ class).
// Windows dialog controls carry their control id in the controlId property.
#include <QObject>
#include <QString>
#include <functional>

class QPoint;
class QWidget;

namespace vcl {

// The class name the system reports: the vclClassName property when set,
// else the C++ class name (without namespace) as Qt's meta-object knows it.
QString className(const QObject* component);
void setClassName(QObject* component, const QString& name);

// Class names compared ignoring case, as the VCL does.
bool isClass(const QObject* component, const QString& name);

// The components an owner owns (its direct children), in creation order.
QObjectList components(const QObject* owner);
// The first owned component with that name (ignoring case), or null.
QObject* findComponent(const QObject* owner, const QString& name);
// The first owned component of that class name, or null.
QObject* findComponentOfClass(const QObject* owner, const QString& className);

// Control ids of dialog controls ("control 1" is a dialog's OK button).
void setControlId(QObject* control, int id);
int controlId(const QObject* control); // 0 when none
// The first control below the window with that id, or null.
QWidget* findControl(const QWidget* window, int id);
// The innermost control at a point of parent (its coordinates), disabled
// ones included; null when there is none. The parts Qt builds a control
// from (the viewport, scroll bars and header of a list, tree or memo, the
// edit field of a spin box or combo box) are that control.
QWidget* controlAt(const QWidget* parent, const QPoint& pos);

// The class registry: creation of "a new component of the same class".
using ComponentFactory = std::function<QObject*(QObject* owner)>;
void registerClass(const QString& className, ComponentFactory factory);
bool isRegisteredClass(const QString& className);
// A new component of the registered class, owned by owner; null for an
// unregistered class.
QObject* createComponent(const QString& className, QObject* owner);
// A new component of the same class as model.
QObject* newOfSameClass(const QObject* model, QObject* owner);

// Registers T under its class name; T(QObject* owner) must exist.
template <class T>
void registerClass(const QString& name)
{
    registerClass(name, [](QObject* owner) -> QObject* { return new T(owner); });
}

} // namespace vcl
