/*
 * Loads a module's files from disk into editors, writes changed editors back and refreshes open
 * ones from disk. readModule picks the module kind from the file extension and attaches editors
 * for the files that belong to it; writeModule and rereadModule later walk those same editors. The
 * modified flags tie the three together: they decide what is written and what a refresh may
 * replace, and are cleared once memory and disk agree. Files that cannot be read or written
 * surface as IdeError.
 */
#include "ModuleFiles.h"

#include "vcl/AnsiText.h"
#include "vcl/FileMasks.h"
#include "win/Files.h"
#include "vcl/FormStreams.h"
#include "LineBreaks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace host {

// Gives the last suffix only, in lower case and without its dot, so "Main.Form.PAS" yields "pas";
// callers compare against dotless lower-case names.
QString extensionOf(const QString& fileName) { return QFileInfo(fileName).suffix().toLower(); }

// The extension must bring its own dot, since it is simply appended to the base name. Only the
// last suffix is replaced: "C:/p/Main.Form.pas" with ".dfm" becomes "C:/p/Main.Form.dfm". A bare
// "Unit1.pas" gains a "./" prefix.
QString withExtension(const QString& fileName, const QString& extension)
{
    const QFileInfo info(fileName);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + extension;
}

bool sameFile(const QString& a, const QString& b) { return vcl::foldAsciiCase(a) == vcl::foldAsciiCase(b); }

namespace {

// A source buffer over a file's text, read-only when the file is.
std::shared_ptr<SourceBuffer> fileBuffer(const Profile& profile, Module* module, const QString& fileName,
                                         const QString& text)
{
    auto buffer = std::make_shared<SourceBuffer>(module, fileName, text, profile.lineBreak);
    buffer->SetIsReadOnly(win::isReadOnly(fileName));
    return buffer;
}

// A form file's text and whether it is a binary form resource on disk. A
// form the reader cannot read gives the reader's error.
struct FormFile {
    QString text;
    bool binary = false;
};

FormFile readFormFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw IdeError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    FormFile form;
    // Remembered beside the text because the editor holds text in either case, and writeModule
    // needs to know which format to write back.
    form.binary = vcl::isBinaryForm(bytes);
    try {
        form.text = vcl::fromAnsi(form.binary ? vcl::ObjectResourceToText(bytes) : bytes);
    } catch (const std::exception& e) {
        throw IdeError(QStringLiteral("Error reading %1: %2").arg(fileName, QString::fromUtf8(e.what())));
    }
    return form;
}

// The unit's source must be readable or this throws, while the header and form are optional and
// join only if they exist beside it. The source editor is added first, then the header, then the
// form.
void addUnitEditors(const Profile& profile, Module* module, const QString& unitFile)
{
    module->addEditor(fileBuffer(profile, module, unitFile, readTextFile(unitFile)));
    // Under a Delphi profile Unit1.pas gets no header lookup, but Unit1.cpp still does.
    if (!profile.delphi || extensionOf(unitFile) == QLatin1String("cpp")) {
        const QString header = withExtension(unitFile, QStringLiteral(".h"));
        if (QFile::exists(header))
            module->addEditor(fileBuffer(profile, module, header, readTextFile(header)));
    }
    const QString formFile = withExtension(unitFile, QStringLiteral(".dfm"));
    if (QFile::exists(formFile)) {
        const FormFile form = readFormFile(formFile);
        module->addEditor(std::make_shared<FormEditor>(module, formFile, form.text, form.binary));
    }
}

} // namespace

QString readTextFile(const QString& fileName)
{
    QString text;
    QString error;
    if (!vcl::readAnsiFile(fileName, text, &error))
        throw IdeError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, error));
    return text;
}

void writeTextFile(const QString& fileName, const QString& text)
{
    QString error;
    if (!vcl::writeAnsiFile(fileName, text, &error))
        throw IdeError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, error));
}

std::shared_ptr<Module> readModule(const Profile& profile, const QString& fileName)
{
    const QString ext = extensionOf(fileName);
    if (ext == QLatin1String("dpr") || ext == QLatin1String("bpr")) {
        auto project = std::make_shared<ProjectModule>(fileName);
        if (ext == QLatin1String("dpr")) {
            project->addEditor(fileBuffer(profile, project.get(), fileName, readTextFile(fileName)));
        } else {
            const QString bpr = readTextFile(fileName);
            // The first parsed entry names the project's own source. An empty list also gives an
            // empty string here, and App.bpr then falls back to App.cpp in the same folder.
            const QString own = parseBuilderProject(bpr).value(0);
            const QString source = own.isEmpty() ? withExtension(fileName, QStringLiteral(".cpp"))
                                                 : QFileInfo(fileName).absoluteDir().absoluteFilePath(own);
            if (QFile::exists(source))
                project->addEditor(fileBuffer(profile, project.get(), source, readTextFile(source)));
            project->setProjectText(bpr);
            // Cleared after the text is set, so that a freshly loaded project does not count as
            // changed and writeModule leaves its .bpr alone.
            project->setProjectFileModified(false);
        }
        // Runs last, when the source editor and, for a .bpr, the project text are in place.
        project->readUnits();
        return project;
    }
    if (ext == QLatin1String("bpg")) {
        auto group = std::make_shared<GroupModule>(fileName);
        const QString text = readTextFile(fileName);
        group->addEditor(fileBuffer(profile, group.get(), fileName, text));
        // Entries are resolved against the group's folder, not the current directory:
        // "../lib/Lib.dpr" in C:/work/All.bpg becomes C:/lib/Lib.dpr.
        for (const QString& project : parseProjectGroup(text))
            group->projectFiles.append(QDir::cleanPath(QFileInfo(fileName).absoluteDir().absoluteFilePath(project)));
        return group;
    }
    if (ext == QLatin1String("tlb")) {
        auto typeLib = std::make_shared<TypeLibModule>(fileName);
        // Srv.tlb with the unit extension ".pas" looks for Srv_TLB.pas; the library file itself is
        // not read here.
        const QString source = withExtension(fileName, QStringLiteral("_TLB") + profile.unitExtension);
        if (QFile::exists(source))
            typeLib->addEditor(fileBuffer(profile, typeLib.get(), source, readTextFile(source)));
        return typeLib;
    }
    if (ext == QLatin1String("pas") || ext == QLatin1String("cpp")) {
        auto unit = std::make_shared<Module>(Module::Kind::Unit, fileName);
        addUnitEditors(profile, unit.get(), fileName);
        return unit;
    }
    auto plain = std::make_shared<Module>(Module::Kind::Plain, fileName);
    plain->addEditor(fileBuffer(profile, plain.get(), fileName, readTextFile(fileName)));
    return plain;
}

// An error stops the loop, but editors written before it already have their flags cleared, so a
// second call carries on with the rest.
void writeModule(Module& module)
{
    for (const auto& editor : module.editors()) {
        if (auto buffer = std::dynamic_pointer_cast<SourceBuffer>(editor)) {
            // An unmodified buffer is still written when its file is missing, for example when its
            // name points to a file not yet created.
            if (!buffer->GetModified() && QFile::exists(buffer->GetFileName()))
                continue;
            writeTextFile(buffer->GetFileName(), buffer->text());
            buffer->SetModified(false);
            buffer->noteDiskState();
        } else if (auto form = std::dynamic_pointer_cast<FormEditor>(editor)) {
            if (!form->GetModified() && QFile::exists(form->GetFileName()))
                continue;
            if (form->binaryOnDisk()) {
                QFile file(form->GetFileName());
                // A missing file reports no permissions either, so exists() keeps a new form from
                // being refused as write-protected.
                if (!(file.permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther)) &&
                    file.exists())
                    throw IdeError(QStringLiteral("Cannot create file \"%1\". Access is denied").arg(form->GetFileName()));
                // Converted before the file is opened, because opening for writing truncates it;
                // form text that fails to convert leaves the old file intact.
                const QByteArray resource = vcl::ObjectTextToResource(withLineBreaks(form->text(), QStringLiteral("\r\n")));
                if (!file.open(QIODevice::WriteOnly) || file.write(resource) < 0)
                    throw IdeError(QStringLiteral("Cannot create file \"%1\". %2").arg(form->GetFileName(), file.errorString()));
            } else {
                writeTextFile(form->GetFileName(), form->fileText());
            }
            form->markSaved();
            form->noteDiskState();
        }
    }
    // An unchanged .bpr is not written again (it may be read-only, checked in).
    if (auto project = dynamic_cast<ProjectModule*>(&module); project && project->projectFileModified()) {
        writeTextFile(project->GetFileName(), project->projectText());
        project->setProjectFileModified(false);
    }
}

// With keepUnsaved, editors with unsaved changes keep their text; without it, the disk version
// replaces them.
void rereadModule(Module& module, bool keepUnsaved)
{
    for (const auto& editor : module.editors()) {
        // An editor whose file has gone keeps its text and flags.
        if (!QFile::exists(editor->GetFileName()))
            continue;
        if (keepUnsaved && editor->GetModified()) {
            if (auto buffer = std::dynamic_pointer_cast<SourceBuffer>(editor))
                buffer->SetIsReadOnly(win::isReadOnly(buffer->GetFileName()));
            // Also skips noteDiskState below, so the disk state noted earlier stays in force for
            // the kept text.
            continue;
        }
        if (auto buffer = std::dynamic_pointer_cast<SourceBuffer>(editor)) {
            const QString text = readTextFile(buffer->GetFileName());
            // Compared with line breaks normalised, so a file differing only in its breaks does
            // not cause the text to be replaced and the cursor to be put back.
            if (withLfBreaks(text) != buffer->plainText()) {
                const int cursor = buffer->cursorPosition();
                buffer->setText(text);
                buffer->setCursorPosition(cursor);
            }
            // Done even when the text matched, since the breaks alone may have changed on disk.
            buffer->takeLineBreaksOf(text);
            buffer->SetModified(false);
            buffer->SetIsReadOnly(win::isReadOnly(buffer->GetFileName()));
        } else if (auto form = std::dynamic_pointer_cast<FormEditor>(editor)) {
            const QString text = readFormFile(form->GetFileName()).text;
            form->setText(text);
            form->takeLineBreaksOf(text);
            form->markSaved();
        }
        editor->noteDiskState();
    }
    if (auto project = dynamic_cast<ProjectModule*>(&module)) {
        // A .bpr's text lives outside the editors, so the loop above has not refreshed it; unsaved
        // project changes are kept under the same rule.
        if (project->builder() && !(keepUnsaved && project->projectFileModified())) {
            project->setProjectText(readTextFile(project->GetFileName()));
            project->setProjectFileModified(false);
        }
        // Needed even when the project text was kept, as the source editor may have been reread.
        project->readUnits();
    }
}

} // namespace host
