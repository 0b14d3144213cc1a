#include "ModalRunner.h"

#include "Prompts.h"

#include <QDialog>

namespace vcl {

namespace {

ModalHandler& installedHandler()
{
    static ModalHandler handler;
    return handler;
}

} // namespace

int showModal(QDialog* form)
{
    if (const ModalHandler& handler = installedHandler()) {
        // Shown, so the form's show-time set-up runs as it would for a person.
        form->show();
        int result = mrNone;
        try {
            result = handler(form);
        } catch (...) {
            form->hide();
            throw;
        }
        if (form->isVisible())
            form->done(result);
        else
            form->setResult(result);
        return result;
    }
    const int result = form->exec();
    return result == QDialog::Rejected ? mrCancel : result;
}

ModalHandler setModalHandler(ModalHandler handler)
{
    std::swap(installedHandler(), handler);
    return handler;
}

ScopedModalHandler::ScopedModalHandler(ModalHandler handler)
    : m_previous(setModalHandler(std::move(handler)))
{
}

ScopedModalHandler::~ScopedModalHandler() { setModalHandler(std::move(m_previous)); }

} // namespace vcl
