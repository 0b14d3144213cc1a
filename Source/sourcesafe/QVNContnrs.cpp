#include "QVNContnrs.h"

uint32_t QVNHashKey(const QString& UpperKey)
{
    uint32_t h = 0;
    for (const char byte : UpperKey.toUtf8())
        h = h * 23u + static_cast<unsigned char>(byte);
    return h;
}
