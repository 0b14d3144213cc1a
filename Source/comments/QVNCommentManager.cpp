#include "QVNCommentManager.h"

IQVNCommentManager::~IQVNCommentManager() = default;

// No comment lives in the to-do list yet, so there is nothing to put back.
void TQVNCommentManager::SaveAll() {}
