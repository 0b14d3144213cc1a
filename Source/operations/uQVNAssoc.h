#pragma once
// Which files belong together (a form with its unit, a header with its
// source) so that an operation on one file also offers the others.
#include "QVNContnrs.h"

#include <QString>
#include <QStringList>
#include <memory>

class TRegAssoc;

class TQVNAssoc {
public:
    // Loads every main extension's patterns from the association settings.
    TQVNAssoc();
    ~TQVNAssoc();

    // True unless associations are switched off ("DisableAssoc").
    bool Enabled() const;
    // Appends the full paths of the files associated with FileName, in the
    // order of its extension's patterns; whether they exist is not checked.
    void AssociatedFiles(const QString& FileName, QStringList& List) const;
    // FileName's folder + Pattern with every "*" replaced by FileName's base name.
    QString ApplyPattern(const QString& FileName, const QString& Pattern) const;

private:
    std::unique_ptr<TRegAssoc> FSettings;
    // Main extension (with its dot, any case) -> its patterns.
    TQVNObjHashTable<QStringList> FTable{50};
};
