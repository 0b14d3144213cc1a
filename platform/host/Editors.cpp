#include "Editors.h"

#include "vcl/FormStreams.h"
#include "Ide.h"
#include "LineBreaks.h"
#include "Modules.h"

#include <QFile>
#include <QIODevice>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <sys/stat.h>

namespace host {

// ---------------------------------------------------------------- EditorBase

EditorBase::EditorBase(Module* module, QString fileName)
    : m_module(module)
    , m_fileName(std::move(fileName))
    , m_disk(diskState())
{
}

EditorBase::DiskState EditorBase::diskState() const
{
    struct stat info {};
    if (::stat(QFile::encodeName(m_fileName).constData(), &info) != 0)
        return {};
    return {true, std::uint64_t(info.st_ino), std::int64_t(info.st_size),
            std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

void EditorBase::noteDiskState() { m_disk = diskState(); }

bool EditorBase::diskChanged() const { return !(diskState() == m_disk); }

std::shared_ptr<IOTAModule> EditorBase::GetModule()
{
    return m_module ? std::static_pointer_cast<IOTAModule>(m_module->shared_from_this()) : nullptr;
}

void EditorBase::Show()
{
    if (m_module)
        Ide::instance().showEditor(this);
}

// ---------------------------------------------------------------- reader, writer, view

namespace {

// A read-only buffer still lets the caret move and text be selected by keys.
void applyReadOnly(QPlainTextEdit* control, bool readOnly)
{
    control->setReadOnly(readOnly);
    if (readOnly)
        control->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

class BufferReader : public IOTAEditReader {
public:
    explicit BufferReader(QString text) : m_text(std::move(text)) {}
    int GetText(int Position, QString& Buffer, int Count) override
    {
        Buffer = Position < 0 || Position >= m_text.size() ? QString() : m_text.mid(Position, Count);
        return static_cast<int>(Buffer.size());
    }

private:
    QString m_text;
};

class BufferWriter : public IOTAEditWriter {
public:
    explicit BufferWriter(std::shared_ptr<SourceBuffer> buffer) : m_buffer(std::move(buffer)), m_original(m_buffer->text()) {}
    ~BufferWriter() override
    {
        // Offsets are offsets in the original text; the document has LF breaks.
        QList<SourceBuffer::Edit> edits;
        for (const Pending& p : m_pending)
            edits.append({lfPositionOf(m_original, p.from), lfPositionOf(m_original, p.to), withLfBreaks(p.text)});
        m_buffer->applyEdits(edits);
    }
    void CopyTo(int Pos) override { m_pos = std::clamp(std::max(Pos, m_pos), 0, static_cast<int>(m_original.size())); }
    void DeleteTo(int Pos) override
    {
        const int to = std::clamp(std::max(Pos, m_pos), 0, static_cast<int>(m_original.size()));
        if (to > m_pos)
            m_pending.append({m_pos, to, {}});
        m_pos = to;
    }
    void Insert(const QString& Text) override
    {
        if (!Text.isEmpty())
            m_pending.append({m_pos, m_pos, Text});
    }
    int CurrentPos() override { return m_pos; }

private:
    struct Pending {
        int from;
        int to;
        QString text;
    };

    std::shared_ptr<SourceBuffer> m_buffer;
    QString m_original;
    int m_pos = 0;
    QList<Pending> m_pending;
};

class BufferView : public IOTAEditView {
public:
    explicit BufferView(SourceBuffer* buffer) : m_buffer(buffer) {}
    TOTAEditPos GetCursorPos() override { return CharPosToEditPos(m_buffer->charPosOf(m_buffer->cursorPosition())); }
    void SetCursorPos(const TOTAEditPos& Pos) override
    {
        m_buffer->setCursorPosition(m_buffer->docPosition(EditPosToCharPos(Pos)));
    }
    // Tabs are not expanded in our editor: a column is the character index + 1.
    TOTACharPos EditPosToCharPos(const TOTAEditPos& Pos) override { return {std::max(Pos.Col - 1, 0), Pos.Line}; }
    TOTAEditPos CharPosToEditPos(const TOTACharPos& Pos) override { return {Pos.CharIndex + 1, Pos.Line}; }
    int CharPosToPos(const TOTACharPos& Pos) override { return m_buffer->offsetOf(Pos); }
    TOTACharPos PosToCharPos(int Pos) override { return m_buffer->charPosOfOffset(Pos); }
    int GetTopRow() override
    {
        QPlainTextEdit* control = m_buffer->control();
        return control ? control->cursorForPosition(QPoint(0, 0)).blockNumber() + 1 : 1;
    }
    std::shared_ptr<IOTAEditBuffer> GetBuffer() override { return m_buffer->shared_from_this(); }
    void Paint() override
    {
        if (QPlainTextEdit* control = m_buffer->control())
            control->viewport()->update();
    }

private:
    SourceBuffer* m_buffer;
};

} // namespace

// ---------------------------------------------------------------- SourceBuffer

SourceBuffer::SourceBuffer(Module* module, const QString& fileName, const QString& text, const QString& newLineBreak)
    : EditorBase(module, fileName), m_document(std::make_unique<QTextDocument>()), m_lineBreak(newLineBreak)
{
    m_document->setDocumentLayout(new QPlainTextDocumentLayout(m_document.get()));
    m_document->setPlainText(withLfBreaks(text));
    m_document->setModified(false);
    takeLineBreaksOf(text);
    m_view = std::make_shared<BufferView>(this);
}

void SourceBuffer::takeLineBreaksOf(const QString& fileText)
{
    m_lineBreak = lineBreakOf(fileText, m_lineBreak);
    const QString lines = withLfBreaks(fileText);
    const bool mixed = withLineBreaks(lines, m_lineBreak) != fileText;
    m_mixedFileText = mixed ? fileText : QString();
    m_mixedFileLines = mixed ? lines : QString();
}

SourceBuffer::~SourceBuffer() = default;

void SourceBuffer::setControl(QPlainTextEdit* control)
{
    if (m_control && m_control != control)
        m_cursor = m_control->textCursor().position();
    QObject::disconnect(m_selectionWatch);
    m_control = control;
    if (control) {
        applyReadOnly(control, m_readOnly);
        QTextCursor cursor(m_document.get());
        cursor.setPosition(std::min(m_cursor, m_document->characterCount() - 1));
        control->setTextCursor(cursor);
        m_selectionWatch = QObject::connect(control, &QPlainTextEdit::selectionChanged, control, [this, control] {
            if (m_control == control)
                readSelection();
        });
    }
}

void SourceBuffer::readSelection()
{
    const QTextCursor cursor = m_control->textCursor();
    m_blockVisible = cursor.hasSelection();
    if (m_blockVisible) {
        m_blockStart = charPosOf(cursor.selectionStart());
        m_blockAfter = charPosOf(cursor.selectionEnd());
        if (m_blockType == btNonBlock)
            m_blockType = btInclusive;
    }
}

QString SourceBuffer::plainText() const
{
    // Not toPlainText(): it turns no-break spaces into spaces.
    QString text = m_document->toRawText();
    for (QChar& c : text)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = QLatin1Char('\n');
    return text;
}

QString SourceBuffer::text() const
{
    const QString lines = plainText();
    if (!m_mixedFileText.isNull() && lines == m_mixedFileLines)
        return m_mixedFileText;
    return withLineBreaks(lines, m_lineBreak);
}

void SourceBuffer::setText(const QString& text) { applyEdits({{0, m_document->characterCount() - 1, withLfBreaks(text)}}); }

std::shared_ptr<IOTAEditView> SourceBuffer::GetEditView(int Index)
{
    return Index == 0 && m_inEditor ? m_view : nullptr;
}

std::shared_ptr<IOTAEditView> SourceBuffer::GetTopView() { return m_inEditor ? m_view : nullptr; }

std::unique_ptr<IOTAEditReader> SourceBuffer::CreateReader() { return std::make_unique<BufferReader>(text()); }

std::unique_ptr<IOTAEditWriter> SourceBuffer::CreateUndoableWriter()
{
    return std::make_unique<BufferWriter>(shared_from_this());
}

TOTACharPos SourceBuffer::GetBlockStart()
{
    if (m_control)
        readSelection();
    return m_blockStart;
}

TOTACharPos SourceBuffer::GetBlockAfter()
{
    if (m_control)
        readSelection();
    return m_blockAfter;
}

void SourceBuffer::SetBlockStart(const TOTACharPos& Pos) { m_blockStart = Pos; }

void SourceBuffer::SetBlockAfter(const TOTACharPos& Pos) { m_blockAfter = Pos; }

void SourceBuffer::SetBlockVisible(bool Visible)
{
    m_blockVisible = Visible;
    if (!m_control)
        return;
    QTextCursor cursor = m_control->textCursor();
    if (Visible) {
        cursor.setPosition(docPosition(m_blockStart));
        cursor.setPosition(docPosition(m_blockAfter), QTextCursor::KeepAnchor);
    } else {
        cursor.clearSelection();
    }
    m_control->setTextCursor(cursor);
}

void SourceBuffer::SetIsReadOnly(bool ReadOnly)
{
    m_readOnly = ReadOnly;
    if (m_control)
        applyReadOnly(m_control, ReadOnly);
    if (onReadOnlyChanged)
        onReadOnlyChanged();
}

int SourceBuffer::docPosition(const TOTACharPos& pos) const
{
    const QTextBlock block = m_document->findBlockByNumber(std::max(pos.Line - 1, 0));
    if (!block.isValid())
        return m_document->characterCount() - 1;
    return block.position() + std::clamp(pos.CharIndex, 0, block.length() - 1);
}

TOTACharPos SourceBuffer::charPosOf(int position) const
{
    const QTextBlock block = m_document->findBlock(position);
    return {position - block.position(), block.blockNumber() + 1};
}

int SourceBuffer::offsetOf(const TOTACharPos& pos) const { return offsetOfLfPosition(text(), docPosition(pos)); }

TOTACharPos SourceBuffer::charPosOfOffset(int offset) const { return charPosOf(lfPositionOf(text(), offset)); }

int SourceBuffer::cursorPosition() const { return m_control ? m_control->textCursor().position() : m_cursor; }

void SourceBuffer::setCursorPosition(int position)
{
    m_cursor = std::clamp(position, 0, m_document->characterCount() - 1);
    if (m_control) {
        QTextCursor cursor = m_control->textCursor();
        cursor.setPosition(m_cursor);
        m_control->setTextCursor(cursor);
    }
}

void SourceBuffer::applyEdits(const QList<Edit>& edits)
{
    if (edits.isEmpty())
        return;
    QTextCursor cursor(m_document.get());
    cursor.beginEditBlock();
    // From the last to the first, so earlier positions stay valid.
    for (qsizetype i = edits.size() - 1; i >= 0; --i) {
        const Edit& edit = edits[i];
        cursor.setPosition(edit.from);
        cursor.setPosition(edit.to, QTextCursor::KeepAnchor);
        cursor.insertText(edit.text);
    }
    cursor.endEditBlock();
}

// ---------------------------------------------------------------- FormEditor

namespace {

class DesignerForm : public IDesignerForm {
public:
    explicit DesignerForm(std::shared_ptr<FormEditor> editor) : m_editor(std::move(editor)) {}
    QString GetName() override { return m_editor->formName(); }
    int GetLeft() override { return m_editor->property(QStringLiteral("Left")).toInt(); }
    int GetTop() override { return m_editor->property(QStringLiteral("Top")).toInt(); }

private:
    std::shared_ptr<FormEditor> m_editor;
};

class Designer : public IDesigner {
public:
    explicit Designer(std::shared_ptr<FormEditor> editor) : m_editor(std::move(editor)) {}
    std::shared_ptr<IDesignerForm> GetForm() override { return std::make_shared<DesignerForm>(m_editor); }

private:
    std::shared_ptr<FormEditor> m_editor;
};

class RootComponent : public IOTAComponent {
public:
    explicit RootComponent(std::shared_ptr<FormEditor> editor) : m_editor(std::move(editor)) {}
    QString GetComponentType() override { return m_editor->formClass(); }
    bool GetPropValueByName(const QString& Name, QString& Value) override
    {
        Value = m_editor->property(Name);
        return !Value.isEmpty();
    }
    std::shared_ptr<IDesigner> GetDesigner() override { return std::make_shared<Designer>(m_editor); }

private:
    std::shared_ptr<FormEditor> m_editor;
};

// A property line of the root object: two blanks of indent, then "Name = value".
QRegularExpression rootProperty(const QString& name)
{
    return QRegularExpression(QStringLiteral("^  %1 = (.*)$").arg(QRegularExpression::escape(name)),
                              QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
}

const QRegularExpression& header()
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*(?:object|inherited|inline)\\s+(\\w+)\\s*:\\s*(\\w+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

} // namespace

FormEditor::FormEditor(Module* module, const QString& fileName, const QString& text, bool binaryOnDisk)
    : EditorBase(module, fileName), m_text(withLfBreaks(text)), m_lineBreak(lineBreakOf(text, QStringLiteral("\r\n"))),
      m_binaryOnDisk(binaryOnDisk)
{
}

QString FormEditor::fileText() const { return withLineBreaks(m_text, m_lineBreak); }

void FormEditor::takeLineBreaksOf(const QString& fileText) { m_lineBreak = lineBreakOf(fileText, m_lineBreak); }

void FormEditor::setText(const QString& text)
{
    const QString plain = withLfBreaks(text);
    if (plain == m_text)
        return;
    m_text = plain;
    m_modified = true;
}

QString FormEditor::property(const QString& name) const { return rootProperty(name).match(m_text).captured(1).trimmed(); }

void FormEditor::setProperty(const QString& name, const QString& value)
{
    const QRegularExpressionMatch m = rootProperty(name).match(m_text);
    QString text = m_text;
    if (m.hasMatch()) {
        text.replace(m.capturedStart(1), m.capturedLength(1), value);
    } else {
        const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
        text.insert(lineEnd < 0 ? text.size() : lineEnd + 1, QStringLiteral("  %1 = %2\n").arg(name, value));
    }
    setText(text);
}

QString FormEditor::formName() const { return header().match(m_text).captured(1); }

QString FormEditor::formClass() const { return header().match(m_text).captured(2); }

std::shared_ptr<IOTAComponent> FormEditor::GetRootComponent() { return std::make_shared<RootComponent>(shared_from_this()); }

void FormEditor::WriteFormResource(QIODevice& Stream)
{
    Stream.write(vcl::ObjectTextToResource(withLineBreaks(m_text, QStringLiteral("\r\n"))));
}

} // namespace host
