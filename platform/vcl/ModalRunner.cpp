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
        const int result = handler(form);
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
