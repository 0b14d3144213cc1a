#pragma once
// ToolServices, the older Open Tools API beside BorlandIDEServices: the
// current file, module interfaces with their old-style notifiers, and the
// add-in notifiers.
#include "ota/ToolsAPI.h"

#include <memory>

namespace host {

class Ide;

std::unique_ptr<TIToolServices> makeToolServices(Ide& ide);

} // namespace host
