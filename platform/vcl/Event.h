#pragma once
// A single-slot event, as a VCL component's OnXxx property: one handler at a
// time that others may read, keep, replace, call and put back.
//
//     auto kept = menu->OnPopup.handler();
//     menu->OnPopup = [kept](QObject* s) { if (kept) kept(s); ... };
//     ...
//     menu->OnPopup = kept;
#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

namespace vcl {

template <class Signature>
class Event;

template <class R, class... Args>
class Event<R(Args...)> {
public:
    using Handler = std::function<R(Args...)>;

    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    Event& operator=(Handler handler)
    {
        m_handler = std::move(handler);
        return *this;
    }
    Event& operator=(std::nullptr_t)
    {
        m_handler = nullptr;
        return *this;
    }

    // A copy of the installed handler (empty when none), to keep and restore.
    Handler handler() const { return m_handler; }
    bool assigned() const { return static_cast<bool>(m_handler); }
    explicit operator bool() const { return assigned(); }

    // Calls the handler; without one, does nothing (and gives R's default).
    R operator()(Args... args) const
    {
        if (!m_handler) {
            if constexpr (!std::is_void_v<R>)
                return R{};
            else
                return;
        }
        return m_handler(std::forward<Args>(args)...);
    }

private:
    Handler m_handler;
};

} // namespace vcl
