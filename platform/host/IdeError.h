#pragma once
// The IDE's failures the user sees as a message box with this text.
#include <QString>

#include <stdexcept>

namespace host {

class IdeError : public std::runtime_error {
public:
    explicit IdeError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

} // namespace host
