#include "uIDEHook.h"

TIDEHook::~TIDEHook() = default;
