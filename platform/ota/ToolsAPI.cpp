#include "ToolsAPI.h"

// Key functions: the interfaces' type information lives in this library, so
// dynamic casts agree between the host and its add-ins.
IBorlandIDEServices::~IBorlandIDEServices() = default;
IOTAServices::~IOTAServices() = default;

std::shared_ptr<IBorlandIDEServices> BorlandIDEServices;
