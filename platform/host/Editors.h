#pragma once
// The editors of a module's files: source buffers over text documents and
// the form editor of a .dfm file. Buffer text seen through the Open Tools API
// has the file's own line breaks, so an unedited buffer is the file's text;
// offsets count its characters.
#include "ota/ToolsAPI.h"

#include <QPointer>
#include <QString>
#include <QTextDocument>
#include <cstdint>
#include <functional>
#include <memory>

#include <QPlainTextEdit>

namespace host {

class Module;

class EditorBase : public virtual IOTAEditor {
public:
    EditorBase(Module* module, QString fileName);
    QString GetFileName() override { return m_fileName; }
    void SetFileName(const QString& fileName) { m_fileName = fileName; }
    std::shared_ptr<IOTAModule> GetModule() override;
    void Show() override;
    Module* module() const { return m_module; }
    void detach() { m_module = nullptr; }
    // The file on disk is as this editor last read or wrote it (made at construction).
    void noteDiskState();
    // The file changed on disk since then (written, replaced, made or removed).
    bool diskChanged() const;

protected:
    // A file replaced through a rename is another inode; one written in place
    // has another size or modification time (unless written within the file
    // system's time granularity to the same size).
    struct DiskState {
        bool exists = false;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t time = 0; // modification time, nanoseconds
        bool operator==(const DiskState&) const = default;
    };
    DiskState diskState() const;

    Module* m_module;
    QString m_fileName;
    DiskState m_disk;
};

class SourceBuffer : public EditorBase, public IOTAEditBuffer, public std::enable_shared_from_this<SourceBuffer> {
public:
    // A new file's text (one without line breaks) gets newLineBreak.
    SourceBuffer(Module* module, const QString& fileName, const QString& text, const QString& newLineBreak);
    ~SourceBuffer() override;

    QTextDocument* document() const { return m_document.get(); }
    // The edit control showing the buffer, when it is in front of an edit window.
    void setControl(QPlainTextEdit* control);
    QPlainTextEdit* control() const { return m_control; }
    bool isOpenInEditor() const { return m_inEditor; }
    void setOpenInEditor(bool open) { m_inEditor = open; }

    // The text as the file holds it: lines joined by the file's line break; while
    // the lines are those read, a file with mixed breaks keeps them.
    QString text() const;
    void setText(const QString& text); // replaces everything, undoable; any line breaks
    QString plainText() const;         // LF line breaks
    // The file holds this text (read again): the buffer takes its line breaks.
    void takeLineBreaksOf(const QString& fileText);

    // IOTAEditor
    bool GetModified() override { return m_document->isModified(); }
    void SetModified(bool modified) { m_document->setModified(modified); }
    // IOTASourceEditor
    int GetEditViewCount() override { return m_inEditor ? 1 : 0; }
    std::shared_ptr<IOTAEditView> GetEditView(int Index) override;
    std::unique_ptr<IOTAEditReader> CreateReader() override;
    std::unique_ptr<IOTAEditWriter> CreateUndoableWriter() override;
    TOTACharPos GetBlockStart() override;
    void SetBlockStart(const TOTACharPos& Pos) override;
    TOTACharPos GetBlockAfter() override;
    void SetBlockAfter(const TOTACharPos& Pos) override;
    TOTABlockType GetBlockType() override { return m_blockType; }
    void SetBlockType(TOTABlockType Type) override { m_blockType = Type; }
    bool GetBlockVisible() override { return m_blockVisible; }
    void SetBlockVisible(bool Visible) override;
    int GetLinesInBuffer() override { return m_document->blockCount(); }
    // IOTAEditBuffer
    bool GetIsReadOnly() override { return m_readOnly; }
    void SetIsReadOnly(bool ReadOnly) override;
    std::shared_ptr<IOTAEditView> GetTopView() override;

    // Positions: character positions (line 1-based, index 0-based) to and
    // from document positions and offsets in the buffer's text.
    int docPosition(const TOTACharPos& pos) const;
    TOTACharPos charPosOf(int docPosition) const;
    int offsetOf(const TOTACharPos& pos) const;
    TOTACharPos charPosOfOffset(int offset) const;

    // The cursor (a document position), kept while the buffer is not shown.
    int cursorPosition() const;
    void setCursorPosition(int position);

    // Applies a rewrite as one undo step: the new text between document
    // positions [from, to) of each edit, in order of position.
    struct Edit {
        int from;
        int to;
        QString text;
    };
    void applyEdits(const QList<Edit>& edits);

    std::function<void()> onReadOnlyChanged;

private:
    void readSelection();

    std::unique_ptr<QTextDocument> m_document;
    QPointer<QPlainTextEdit> m_control;
    QMetaObject::Connection m_selectionWatch;
    QString m_lineBreak;
    QString m_mixedFileText; // the file's text when its line breaks differ, else null
    QString m_mixedFileLines; // the same with LF breaks
    bool m_inEditor = false;
    bool m_readOnly = false;
    int m_cursor = 0;
    TOTACharPos m_blockStart;
    TOTACharPos m_blockAfter;
    TOTABlockType m_blockType = btNonBlock;
    bool m_blockVisible = false;
    std::shared_ptr<IOTAEditView> m_view;
};

// The designer's view of a .dfm file: its text, the root object's Left and Top.
class FormEditor : public EditorBase, public IOTAFormEditor, public INTAFormEditor,
                   public std::enable_shared_from_this<FormEditor> {
public:
    FormEditor(Module* module, const QString& fileName, const QString& text, bool binaryOnDisk);

    QString text() const { return m_text; } // LF line breaks
    // The text with the file's line breaks.
    QString fileText() const;
    // Changes the text (a designer change); false when it is no form text.
    void setText(const QString& text);
    void takeLineBreaksOf(const QString& fileText); // the file read again
    bool binaryOnDisk() const { return m_binaryOnDisk; }
    void markSaved() { m_modified = false; }

    // The root object's property as the text writes it (empty when none).
    QString property(const QString& name) const;
    void setProperty(const QString& name, const QString& value);
    QString formName() const;
    QString formClass() const;

    bool GetModified() override { return m_modified; }
    std::shared_ptr<IOTAComponent> GetRootComponent() override;
    void WriteFormResource(QIODevice& Stream) override;

private:
    QString m_text;
    QString m_lineBreak;
    bool m_binaryOnDisk;
    bool m_modified = false;
};

} // namespace host
