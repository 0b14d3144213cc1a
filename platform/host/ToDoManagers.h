#pragma once
// The add-ins' to-do managers (IOTAToDoServices) and the items they offer the
// to-do list window.
#include "ota/ToolsAPI.h"

#include <QList>
#include <QMap>
#include <memory>

namespace host {

class ToDoManagers {
public:
    void add(int index, const std::shared_ptr<IOTAToDoManager>& manager) { m_managers.insert(index, manager); }
    void remove(int index) { m_managers.remove(index); }
    void clear() { m_managers.clear(); }
    // Every manager's items, in the order of the managers; a manager that
    // throws is reported to the application and the others still count.
    QList<std::shared_ptr<IOTAToDoItem>> items() const;

private:
    QMap<int, std::shared_ptr<IOTAToDoManager>> m_managers;
};

} // namespace host
