#pragma once
// Exceptions the component library itself knows.
#include <stdexcept>

namespace vcl {

// The silent abort (the add-in's EAbort derives from it): ends what is
// running without a message. The application's exception handler swallows it.
class SilentAbort : public std::runtime_error {
public:
    SilentAbort() : std::runtime_error("Operation aborted") {}
    using std::runtime_error::runtime_error;
};

} // namespace vcl
