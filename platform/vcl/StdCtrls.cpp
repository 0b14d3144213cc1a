#include "StdCtrls.h"

#include "Application.h"
#include "Menus.h"

#include <QDialog>

namespace vcl {

// ---------------------------------------------------------------- ButtonActionLink

ButtonActionLink::ButtonActionLink(QAbstractButton* control) : m_control(control) {}

ButtonActionLink::~ButtonActionLink() { QObject::disconnect(m_changed); }

void ButtonActionLink::SetAction(Action* action)
{
    QObject::disconnect(m_changed);
    m_action = action;
    if (!action)
        return;
    // A checkable control's action holds the checked state for all its controls.
    if (m_control->isCheckable())
        action->setCheckable(true);
    m_changed = QObject::connect(action, &QAction::changed, m_control, [this] { follow(); });
    follow();
}

void ButtonActionLink::follow()
{
    if (!m_action)
        return;
    m_control->setText(m_action->text());
    m_control->setEnabled(m_action->isEnabled());
    if (m_control->isCheckable() && m_control->isChecked() != m_action->isChecked()) {
        // A radio button cannot be unchecked by hand while it is exclusive.
        const bool exclusive = m_control->autoExclusive();
        m_control->setAutoExclusive(exclusive && m_action->isChecked());
        m_control->setChecked(m_action->isChecked());
        m_control->setAutoExclusive(exclusive);
    }
    if (m_control->isHidden() == m_action->isVisible())
        m_control->setVisible(m_action->isVisible());
}

bool ButtonActionLink::Click(const Event<void(QObject* Sender)>& onClick)
{
    if (onClick) {
        guarded(m_control, [&] { onClick(m_control); });
        return true;
    }
    if (!m_action)
        return false;
    m_action->Update();
    if (!m_action->isEnabled()) {
        follow(); // a check box toggled by the click shows the action's state again
        return false;
    }
    if (m_control->isCheckable())
        m_action->setChecked(m_control->isChecked());
    return m_action->Execute();
}

// ---------------------------------------------------------------- Button

Button::Button(QWidget* owner) : QPushButton(owner)
{
    connect(this, &QAbstractButton::clicked, this, [this] { Click(); });
}

void Button::Click()
{
    const QPointer<Button> self(this);
    m_link.Click(OnClick);
    if (!self || ModalResult == 0)
        return;
    if (auto* form = qobject_cast<QDialog*>(window()))
        form->done(ModalResult);
}

// ---------------------------------------------------------------- CheckBox

CheckBox::CheckBox(QWidget* owner) : QCheckBox(owner)
{
    connect(this, &QAbstractButton::clicked, this, [this] { m_link.Click(OnClick); });
}

// ---------------------------------------------------------------- RadioButton

RadioButton::RadioButton(QWidget* owner) : QRadioButton(owner)
{
    connect(this, &QAbstractButton::clicked, this, [this] { m_link.Click(OnClick); });
    // Checking one radio button of a group unchecks the others, and their actions.
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        if (!checked && GetAction())
            GetAction()->setChecked(false);
    });
}

} // namespace vcl
