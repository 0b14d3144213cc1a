#include "uFrmOpenDialog.h"

TQVNOpenDialog::~TQVNOpenDialog() = default;
