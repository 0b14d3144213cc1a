#pragma once
// The Open Tools API: the interfaces the host IDE offers its add-ins, by the
// names the API gives them, each with the operations add-ins rely on.
// Services are reached from BorlandIDEServices with Supports<T>().
#include <QString>
#include <memory>

class IBorlandIDEServices {
public:
    virtual ~IBorlandIDEServices();
};

class IOTAServices {
public:
    virtual ~IOTAServices();
    // For example "Software\Borland\Delphi\5.0".
    virtual QString GetBaseRegistryKey() = 0;
    // "Delphi" or "C++Builder".
    virtual QString GetProductIdentifier() = 0;
};

// Set by the host before add-ins are entered; cleared when it shuts down.
extern std::shared_ptr<IBorlandIDEServices> BorlandIDEServices;

// The service interface T of an object, or null when it does not offer it.
template <class T, class U>
std::shared_ptr<T> Supports(const std::shared_ptr<U>& object)
{
    return std::dynamic_pointer_cast<T>(object);
}
