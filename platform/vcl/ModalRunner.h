#pragma once
// The modal runner: every modal form is shown through vcl::showModal. Test
// hook: tests and the host's scripts install a handler that receives each form
// when it would be shown, works its named controls and returns the modal
// result, without a nested event loop (ScriptedPrompts::modalHandler answers
// forms from the scripted queue). Nothing else installs one.
#include <functional>

class QDialog;

namespace vcl {

using ModalHandler = std::function<int(QDialog* form)>;

// Runs the form modally and returns its modal result (mr*). A form closed
// without one (window closed, Escape) gives mrCancel, as a VCL form does.
// With a handler installed, the form is shown, the handler decides and no
// event loop runs; then the form is closed with the result the handler returned.
int showModal(QDialog* form);

// Test hook: installs a handler (empty: run exec() again); returns the previous one.
ModalHandler setModalHandler(ModalHandler handler);

// Installs a handler for the life of the guard, then puts the previous one back.
class ScopedModalHandler {
public:
    explicit ScopedModalHandler(ModalHandler handler);
    ~ScopedModalHandler();
    ScopedModalHandler(const ScopedModalHandler&) = delete;
    ScopedModalHandler& operator=(const ScopedModalHandler&) = delete;

private:
    ModalHandler m_previous;
};

} // namespace vcl
