#include "ToDoManagers.h"

#include "vcl/Application.h"

namespace host {

QList<std::shared_ptr<IOTAToDoItem>> ToDoManagers::items() const
{
    QList<std::shared_ptr<IOTAToDoItem>> items;
    const auto managers = m_managers;
    for (const auto& manager : managers)
        vcl::guarded(nullptr, [&] {
            const int count = manager->GetItemCount();
            for (int i = 0; i < count; ++i)
                if (auto item = manager->GetItem(i))
                    items.append(item);
        });
    return items;
}

} // namespace host
