// Feeds arbitrary bytes to the binary-to-text form converter: it must either
// give text or its error, never crash, hang or run out of memory.
#include "QVNFormText.h"

#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString error;
    const QByteArray text = QVNFormText(QByteArrayView(data, static_cast<qsizetype>(size)), error);
    if (error.isEmpty() == text.isEmpty())
        __builtin_trap(); // exactly one of text and error
    return 0;
}
