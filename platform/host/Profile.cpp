#include "Profile.h"

namespace host {

Profile Profile::named(const QString& name)
{
    if (name.compare(QLatin1String("delphi"), Qt::CaseInsensitive) == 0)
        return {QStringLiteral("delphi"), QStringLiteral("Software\\Borland\\Delphi\\5.0"), QStringLiteral("Delphi"),
                QStringLiteral("Delphi 5"), QStringLiteral(".pas"), true};
    if (name.compare(QLatin1String("cbuilder"), Qt::CaseInsensitive) == 0)
        return {QStringLiteral("cbuilder"), QStringLiteral("Software\\Borland\\C++Builder\\5.0"),
                QStringLiteral("C++Builder"), QStringLiteral("C++Builder 5"), QStringLiteral(".cpp"), false};
    return {};
}

} // namespace host
