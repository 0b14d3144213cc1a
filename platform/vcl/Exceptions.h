#pragma once
// Exceptions the component library itself knows.
#include <stdexcept>
#include <string>

namespace vcl {

// The silent abort (the add-in's EAbort derives from it): ends what is
// running without a message. The application's exception handler swallows it.
class SilentAbort : public std::runtime_error {
public:
    SilentAbort() : std::runtime_error("Operation aborted") {}
    using std::runtime_error::runtime_error;
};

// A string list or list control was given an index it does not have, or an
// operation its kind of list refuses.
class EListError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
    // "List index out of bounds (5)"
    static EListError IndexError(int index)
    {
        return EListError("List index out of bounds (" + std::to_string(index) + ")");
    }
};

} // namespace vcl
