#include "uFrmAdvanced.h"

#include <QComboBox>

TFrmAdvanced::TFrmAdvanced(QWidget* Owner) : vcl::Frame(Owner) {}

void TFrmAdvanced::ShowChoice(QComboBox* Box, int Value)
{
    if (Value >= 0 && Value < Box->count())
        Box->setCurrentIndex(Value);
}
