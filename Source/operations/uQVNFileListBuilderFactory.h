#pragma once
// Creates the file list builders: one creation function per builder class,
// no state. QVNFileListBuilderFactory points at the one in use, so a test can
// put a derived factory in its place. The caller owns and frees the builder.
#include <memory>

class TQVNFileListBuilder;
class TQVNSynchronizeLB;

class TQVNFileListBuilderFactory {
public:
    virtual ~TQVNFileListBuilderFactory();
    virtual std::unique_ptr<TQVNFileListBuilder> CreateAllFiles();
    virtual std::unique_ptr<TQVNFileListBuilder> CreateChangedFiles();
    virtual std::unique_ptr<TQVNFileListBuilder> CreateOutdatedFiles();
    virtual std::unique_ptr<TQVNFileListBuilder> CreateProjectFiles();
    virtual std::unique_ptr<TQVNFileListBuilder> CreateSingleFile();
    virtual std::unique_ptr<TQVNFileListBuilder> CreateSyncClose();
    virtual std::unique_ptr<TQVNSynchronizeLB> CreateSynchronize();
    virtual std::unique_ptr<TQVNFileListBuilder> CreateSyncOpen();
    // With Recursive the sub-projects' files too.
    virtual std::unique_ptr<TQVNFileListBuilder> CreateVSSProject(bool Recursive);
    virtual std::unique_ptr<TQVNFileListBuilder> CreateVSSSingleFile();
};

extern TQVNFileListBuilderFactory* QVNFileListBuilderFactory;
