#include "uDmGlobalComps.h"

#include "QVNTypes.h"

#include <QPixmap>
#include <memory>

namespace {
constexpr int ImageCount = 29;
std::unique_ptr<TDmGlobalComps> g_globalComps;
} // namespace

static void initImages() { Q_INIT_RESOURCE(images); }

TDmGlobalComps::TDmGlobalComps(QObject* Owner)
    : QObject(Owner)
{
    initImages(); // the pictures are compiled into this static library
    setObjectName(QStringLiteral("DmGlobalComps"));
    imglImages = new vcl::ImageList(this);
    imglImages->setObjectName(QStringLiteral("imglImages"));
    for (int i = 0; i < ImageCount; ++i)
        imglImages->Add(QPixmap(QStringLiteral(":/images/%1.png").arg(i, 2, 10, QLatin1Char('0'))));
}

int TDmGlobalComps::GetStateImageIndex(std::uint8_t State) { return GetStateImageIndex(static_cast<int>(State)); }

int TDmGlobalComps::GetStateImageIndex(int State)
{
    return State >= cosNotCheckedOut && State <= cosNoItem ? ImageStateFirst + State : -1;
}

TDmGlobalComps* DmGlobalComps()
{
    if (!g_globalComps)
        g_globalComps = std::make_unique<TDmGlobalComps>();
    return g_globalComps.get();
}

void FreeDmGlobalComps() { g_globalComps.reset(); }
