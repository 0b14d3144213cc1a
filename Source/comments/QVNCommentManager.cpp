#include "QVNCommentManager.h"

IQVNCommentManager::~IQVNCommentManager() = default;

// No comment lives in the to-do list yet, so there is nothing to put back.
void TQVNCommentManager::SaveAll() {}

// No comment is stored yet, so none joins the to-do list.
void TQVNCommentManager::ModuleOpened(const std::shared_ptr<IQVNItem>&) {}
