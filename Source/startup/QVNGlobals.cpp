#include "QVNGlobals.h"

TQVNDBManager* DBManager = nullptr;
TQVNItemsManager* ItemsManager = nullptr;
