#pragma once
// Standard controls that may be linked to an action: push buttons, check
// boxes and radio buttons. A linked control shows its action's caption and
// its enabled, checked and visible states whenever they change. A click runs
// the control's OnClick when assigned, else the action: the action is updated
// first and runs only when it is still enabled, so a click that waited in
// the queue behind work that disabled it does nothing. A check box or radio
// button passes its new checked state to its action before the action runs
// (the action's other controls follow); a radio button unchecked because
// another of its group was checked unchecks its action. A push button with a ModalResult
// closes its modal form with that result after the click.
#include "Event.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

namespace vcl {

class Action;

// What the three controls share: following the action, running the click.
class ButtonActionLink {
public:
    explicit ButtonActionLink(QAbstractButton* control);
    ~ButtonActionLink();
    ButtonActionLink(const ButtonActionLink&) = delete;
    ButtonActionLink& operator=(const ButtonActionLink&) = delete;

    Action* GetAction() const { return m_action; }
    void SetAction(Action* action);
    // OnClick when assigned, else the action; false when neither ran (no
    // handler, or the action is disabled).
    bool Click(const Event<void(QObject* Sender)>& onClick);

private:
    void follow();

    QAbstractButton* m_control;
    QPointer<Action> m_action;
    QMetaObject::Connection m_changed;
};

class Button : public QPushButton {
    Q_OBJECT
public:
    explicit Button(QWidget* owner = nullptr);

    Action* GetAction() const { return m_link.GetAction(); }
    void SetAction(Action* action) { m_link.SetAction(action); }
    // Closes the button's modal form with this result after a click (0: none).
    int ModalResult = 0;
    Event<void(QObject* Sender)> OnClick;
    // As the user clicking it.
    void Click();

private:
    ButtonActionLink m_link{this};
};

class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit CheckBox(QWidget* owner = nullptr);

    Action* GetAction() const { return m_link.GetAction(); }
    void SetAction(Action* action) { m_link.SetAction(action); }
    Event<void(QObject* Sender)> OnClick;

private:
    ButtonActionLink m_link{this};
};

class RadioButton : public QRadioButton {
    Q_OBJECT
public:
    explicit RadioButton(QWidget* owner = nullptr);

    Action* GetAction() const { return m_link.GetAction(); }
    void SetAction(Action* action) { m_link.SetAction(action); }
    Event<void(QObject* Sender)> OnClick;

private:
    ButtonActionLink m_link{this};
};

} // namespace vcl
