#include "uQVNAssoc.h"

#include "uQVNRegistry.h"
#include "uQVNUtils.h"

namespace {

// Name "Main.pas" -> ".pas" and "Main"; a name without a dot has no extension.
void splitExtension(const QString& Name, QString& Ext, QString& Base)
{
    const qsizetype dot = Name.lastIndexOf(QLatin1Char('.'));
    Ext = dot < 0 ? QString() : Name.mid(dot);
    Base = dot < 0 ? Name : Name.left(dot);
}

} // namespace

TQVNAssoc::TQVNAssoc()
    : FSettings(QVNRegFactory->CreateRegAssoc())
{
    for (const QString& ext : FSettings->GetExtensions()) {
        QStringList patterns;
        for (const QString& pattern : FSettings->GetAssoc(ext).split(QLatin1Char(',')))
            if (!pattern.trimmed().isEmpty())
                patterns.append(pattern.trimmed());
        FTable.Add(ext, patterns);
    }
}

TQVNAssoc::~TQVNAssoc() = default;

bool TQVNAssoc::Enabled() const { return !QVNRegFactory->CreateRegQVN()->GetDisableAssoc(); }

void TQVNAssoc::AssociatedFiles(const QString& FileName, QStringList& List) const
{
    QString folder, name, ext, base;
    SplitFileNameRaw(FileName, folder, name);
    splitExtension(name, ext, base);
    if (ext.isEmpty())
        return;
    if (const QStringList* patterns = FTable.Find(ext))
        for (const QString& pattern : *patterns)
            List.append(ApplyPattern(FileName, pattern));
}

QString TQVNAssoc::ApplyPattern(const QString& FileName, const QString& Pattern) const
{
    QString folder, name, ext, base;
    SplitFileNameRaw(FileName, folder, name);
    splitExtension(name, ext, base);
    return folder + QString(Pattern).replace(QLatin1Char('*'), base);
}
