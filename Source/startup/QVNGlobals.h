#pragma once
// The long-lived objects every Part reaches: set by whoever builds them (the
// manager at start-up, a test), cleared when they go. Not owned here.
class TQVNDBManager;
class TQVNItemsManager;

extern TQVNDBManager* DBManager;
extern TQVNItemsManager* ItemsManager;
