/*
 * Reports the visual merge control as unavailable unless a subclass overrides the answer.
 */
#include "QVNDiffMergeDialog.h"

TQVNDiffMergeDialog::~TQVNDiffMergeDialog() = default;

bool TQVNDiffMergeDialog::IsAvailable() { return false; }
