/*
 * Each function builds one list builder and hands it over as a unique_ptr, mostly under the base
 * type. Those without parameters that return the base type can be named by member pointer in a
 * files command; the others are called directly.
 */
#include "uQVNFileListBuilderFactory.h"

#include "QVNFileListBuilder.h"

TQVNFileListBuilderFactory::~TQVNFileListBuilderFactory() = default;

std::unique_ptr<TQVNFileListBuilder> TQVNFileListBuilderFactory::CreateAllFiles()
{
    return std::make_unique<TQVNAllFilesLB>();
}

std::unique_ptr<TQVNFileListBuilder> TQVNFileListBuilderFactory::CreateChangedFiles()
{
    return std::make_unique<TQVNChangedFilesLB>();
}

std::unique_ptr<TQVNFileListBuilder> TQVNFileListBuilderFactory::CreateOutdatedFiles()
{
    return std::make_unique<TQVNOutdatedFilesLB>();
}

std::unique_ptr<TQVNFileListBuilder> TQVNFileListBuilderFactory::CreateProjectFiles()
{
    return std::make_unique<TQVNProjectFilesLB>();
}

std::unique_ptr<TQVNFileListBuilder> TQVNFileListBuilderFactory::CreateSingleFile()
{
    return std::make_unique<TQVNSingleFileLB>();
}

std::unique_ptr<TQVNFileListBuilder> TQVNFileListBuilderFactory::CreateSyncClose()
{
    return std::make_unique<TQVNSyncCloseLB>();
}

// Returns the concrete class because the caller must set the synchronize options on it before the
// list is built.
std::unique_ptr<TQVNSynchronizeLB> TQVNFileListBuilderFactory::CreateSynchronize()
{
    return std::make_unique<TQVNSynchronizeLB>();
}

std::unique_ptr<TQVNFileListBuilder> TQVNFileListBuilderFactory::CreateSyncOpen()
{
    return std::make_unique<TQVNSyncOpenLB>();
}

std::unique_ptr<TQVNFileListBuilder> TQVNFileListBuilderFactory::CreateVSSProject(bool Recursive)
{
    // The recursive and the single-project listing are separate classes, so the choice is made
    // once, here, and the caller sees only the base type.
    if (Recursive)
        return std::make_unique<TQVNVSSProjectsLB>();
    return std::make_unique<TQVNVSSProjectLB>();
}

std::unique_ptr<TQVNFileListBuilder> TQVNFileListBuilderFactory::CreateVSSSingleFile()
{
    return std::make_unique<TQVNVSSSingleFileLB>();
}
