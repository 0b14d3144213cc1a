#pragma once
// The stored association table, written as a test needs it.
#include "uQVNRegistry.h"

#include <QString>
#include <initializer_list>
#include <utility>

// The table becomes exactly these extensions, each with its masks.
inline void setAssociations(std::initializer_list<std::pair<const char*, const char*>> associations)
{
    TRegAssoc settings;
    settings.Clear();
    for (const auto& [ext, masks] : associations)
        settings.SetAssoc(QString::fromUtf8(ext), QString::fromUtf8(masks));
    settings.Save();
}
