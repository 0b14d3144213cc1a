#include "uQVNDontCheckIn.h"

#include "vcl/FileMasks.h"
#include "uQVNRegistry.h"

#include <algorithm>

TQVNDontCheckIn::TQVNDontCheckIn()
{
    for (const QString& mask : QVNRegFactory->CreateRegOptions()->GetDontCheckIn().split(QLatin1Char(',')))
        if (!mask.trimmed().isEmpty())
            FMasks.append(mask.trimmed());
}

bool TQVNDontCheckIn::IsAllowed(const QString& FileName) const
{
    return std::none_of(FMasks.cbegin(), FMasks.cend(),
                        [&](const QString& mask) { return vcl::matchesMask(FileName, mask); });
}
