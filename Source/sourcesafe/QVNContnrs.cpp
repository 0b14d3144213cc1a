/*
 * Hashes a folded key byte by byte: "ab" gives 97 * 23 + 98 = 2329.
 */
#include "QVNContnrs.h"

uint32_t QVNHashKey(const QString& FoldedKey)
{
    uint32_t h = 0;
    for (const char byte : FoldedKey.toUtf8())
        h = h * 23u + static_cast<unsigned char>(byte);
    return h;
}
