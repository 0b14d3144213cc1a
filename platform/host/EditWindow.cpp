#include "EditWindow.h"

#include "vcl/ComCtrls.h"
#include "vcl/Component.h"
#include "Ide.h"
#include "vcl/Menus.h"
#include "Modules.h"
#include "Placement.h"
#include "vcl/Prompts.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPlainTextDocumentLayout>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTabBar>
#include <QTextBlock>
#include <QVBoxLayout>

namespace host {

namespace {

// Pascal and C++ highlighting in the IDE's colours.
class SourceHighlighter : public QSyntaxHighlighter {
public:
    SourceHighlighter(QTextDocument* document, const EditorOptions& options, bool pascal)
        : QSyntaxHighlighter(document), m_pascal(pascal)
    {
        auto format = [&](const QString& element) {
            QTextCharFormat f;
            const HighlightStyle style = options.highlight.value(element);
            f.setForeground(style.foreground);
            if (style.bold)
                f.setFontWeight(QFont::Bold);
            return f;
        };
        m_comment = format(QStringLiteral("Comment"));
        m_reserved = format(QStringLiteral("Reserved word"));
        m_string = format(QStringLiteral("String"));
        m_number = format(QStringLiteral("Number"));
        m_preprocessor = format(QStringLiteral("Preprocessor"));
        const char* words = pascal
            ? "and|array|as|begin|case|class|const|constructor|destructor|div|do|downto|else|end|except|file|finally|"
              "for|function|goto|if|implementation|in|inherited|initialization|interface|is|label|library|mod|nil|not|"
              "object|of|or|out|private|procedure|program|property|protected|public|published|raise|record|repeat|"
              "resourcestring|set|shl|shr|string|then|to|try|type|unit|until|uses|var|while|with|xor"
            : "auto|bool|break|case|catch|char|class|const|continue|default|delete|do|double|else|enum|extern|false|"
              "float|for|if|inline|int|long|namespace|new|private|protected|public|return|short|signed|sizeof|static|"
              "struct|switch|template|this|throw|true|try|typedef|union|unsigned|virtual|void|while|__fastcall|__published";
        m_words = QRegularExpression(QStringLiteral("\\b(%1)\\b").arg(QString::fromLatin1(words)),
                                     pascal ? QRegularExpression::CaseInsensitiveOption : QRegularExpression::NoPatternOption);
    }

protected:
    void highlightBlock(const QString& text) override
    {
        for (auto it = m_words.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            setFormat(static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()), m_reserved);
        }
        static const QRegularExpression number(QStringLiteral("\\b\\d+\\b|\\$[0-9A-Fa-f]+"));
        for (auto it = number.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            setFormat(static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()), m_number);
        }
        static const QRegularExpression pascalString(QStringLiteral("'[^']*'"));
        static const QRegularExpression cString(QStringLiteral("\"(?:[^\"\\\\]|\\\\.)*\""));
        for (auto it = (m_pascal ? pascalString : cString).globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            setFormat(static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()), m_string);
        }
        if (!m_pascal && text.trimmed().startsWith(QLatin1Char('#')))
            setFormat(0, static_cast<int>(text.size()), m_preprocessor);
        static const QRegularExpression lineComment(QStringLiteral("//.*$"));
        if (auto m = lineComment.match(text); m.hasMatch())
            setFormat(static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()), m_comment);
        // Block comments: { } and (* *) in Pascal, /* */ in C++; state 1 = inside.
        const QString open = m_pascal ? QStringLiteral("{") : QStringLiteral("/*");
        const QString close = m_pascal ? QStringLiteral("}") : QStringLiteral("*/");
        qsizetype start = previousBlockState() == 1 ? 0 : text.indexOf(open);
        setCurrentBlockState(0);
        while (start >= 0) {
            const qsizetype end = text.indexOf(close, start + (previousBlockState() == 1 && start == 0 ? 0 : open.size()));
            if (end < 0) {
                setCurrentBlockState(1);
                setFormat(static_cast<int>(start), static_cast<int>(text.size() - start), m_comment);
                break;
            }
            const qsizetype length = end - start + close.size();
            setFormat(static_cast<int>(start), static_cast<int>(length), m_pascal && text.mid(start, 2) == QLatin1String("{$")
                                                                          ? m_preprocessor
                                                                          : m_comment);
            start = text.indexOf(open, start + length);
        }
    }

private:
    bool m_pascal;
    QRegularExpression m_words;
    QTextCharFormat m_comment, m_reserved, m_string, m_number, m_preprocessor;
};

enum StatusPanels { spPosition, spModified, spInsert, spMessage };

} // namespace

// ---------------------------------------------------------------- EditControl

EditControl::EditControl(QWidget* parent) : QPlainTextEdit(parent)
{
    vcl::setClassName(this, QStringLiteral("TEditControl"));
    setObjectName(QStringLiteral("Editor"));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabChangesFocus(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

void EditControl::startIncrementalSearch()
{
    m_searching = true;
    m_search.clear();
    m_searchStart = textCursor().position();
    emit searchTextChanged(m_search);
}

void EditControl::stopIncrementalSearch()
{
    if (!m_searching)
        return;
    m_searching = false;
    emit searchTextChanged(QString());
}

bool EditControl::searchFrom(int position)
{
    const QTextCursor found = document()->find(m_search, position);
    if (found.isNull())
        return false;
    setTextCursor(found);
    return true;
}

void EditControl::keyPressEvent(QKeyEvent* event)
{
    if (m_searching) {
        const QString text = event->text();
        if (event->key() == Qt::Key_Backspace) {
            m_search.chop(1);
            searchFrom(m_searchStart);
            emit searchTextChanged(m_search);
            return;
        }
        if (!text.isEmpty() && text.at(0).isPrint() && !(event->modifiers() & Qt::ControlModifier)) {
            m_search += text;
            if (!searchFrom(m_searchStart))
                m_search.chop(text.size()); // no match: the key is not taken, as the IDE beeps
            emit searchTextChanged(m_search);
            return;
        }
        stopIncrementalSearch();
        if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            return;
    }
    if (twoKeyOrLineCommand(event))
        return;
    if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
        setOverwriteMode(!overwriteMode());
        emit cursorPositionChanged();
        return;
    }
    if (event->matches(QKeySequence::InsertLineSeparator)) {
        // Shift+Enter breaks the line as Enter does: Qt's line separator
        // would be a break inside a line, which no source file has.
        QKeyEvent enter(QEvent::KeyPress, event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text());
        QPlainTextEdit::keyPressEvent(&enter);
        event->setAccepted(enter.isAccepted());
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

bool EditControl::twoKeyOrLineCommand(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta)
        return false; // a modifier on its way to the second key
    if (m_prefix) {
        // The second key completes the command, with Ctrl or without; it is never typed.
        const int first = std::exchange(m_prefix, 0);
        if (first == Qt::Key_Q && key == Qt::Key_Y && !isReadOnly()) {
            QTextCursor cursor = textCursor();
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        return true;
    }
    if (event->modifiers() != Qt::ControlModifier)
        return false;
    switch (key) {
    case Qt::Key_K:
    case Qt::Key_Q:
        m_prefix = key;
        return true;
    case Qt::Key_Y:
        if (!isReadOnly()) {
            // The whole line with its break; the last line keeps its place, emptied.
            QTextCursor cursor = textCursor();
            cursor.movePosition(QTextCursor::StartOfBlock);
            if (!cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor))
                cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            setTextCursor(cursor);
        }
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- EditWindow

EditWindow::EditWindow(Ide& ide, int index)
    : QWidget(nullptr, Qt::Window), m_ide(ide), m_tabs(new QTabBar(this)), m_control(new EditControl(this)),
      m_status(new vcl::StatusBar(this)), m_localMenu(new vcl::PopupMenu(this))
{
    vcl::setClassName(this, QStringLiteral("TEditWindow"));
    setObjectName(QStringLiteral("EditWindow_%1").arg(index));
    setWindowTitle(QStringLiteral("Editor"));
    m_empty.setDocumentLayout(new QPlainTextDocumentLayout(&m_empty));
    m_tabs->setObjectName(QStringLiteral("TabControl"));
    m_tabs->setTabsClosable(false);
    m_tabs->setDocumentMode(true);
    m_tabs->setExpanding(false);
    m_status->setObjectName(QStringLiteral("StatusBar"));
    const int widths[] = {90, 70, 70, 0};
    for (int width : widths)
        m_status->AddPanel()->Width = width;
    m_localMenu->setObjectName(QStringLiteral("EditorLocalMenu"));

    auto addLocal = [this](const QString& name, const QString& caption, std::function<void()> run) {
        auto* item = new vcl::MenuItem(this);
        item->setObjectName(name);
        item->SetCaption(caption);
        if (run)
            item->OnClick = [run](QObject*) { run(); };
        m_localMenu->Items()->Add(item);
        return item;
    };
    addLocal(QStringLiteral("ClosePageItem"), QStringLiteral("&Close Page"), [this] {
        auto buffer = topBuffer();
        if (!buffer || !buffer->module())
            return;
        // A project's or type library's source page just closes; a unit's page closes the unit.
        const Module::Kind kind = buffer->module()->kind();
        if (kind == Module::Kind::Project || kind == Module::Kind::Group || kind == Module::Kind::TypeLib)
            closeBuffer(buffer.get());
        else
            m_ide.closeModule(buffer->module(), false);
    });
    addLocal(QStringLiteral("N1"), QStringLiteral("-"), nullptr);
    addLocal(QStringLiteral("ToggleFormItem"), QStringLiteral("&View as Form"), [this] {
        if (auto buffer = topBuffer(); buffer && buffer->module())
            if (auto form = buffer->module()->form())
                m_ide.showEditor(form.get());
    });
    vcl::MenuItem* readOnly = addLocal(QStringLiteral("ReadOnlyItem"), QStringLiteral("Read &Only"), [this] {
        if (auto buffer = topBuffer())
            buffer->SetIsReadOnly(!buffer->GetIsReadOnly());
    });
    readOnly->setCheckable(true);
    m_localMenu->OnPopup = [this, readOnly](QObject*) {
        auto buffer = topBuffer();
        readOnly->setChecked(buffer && buffer->GetIsReadOnly());
    };
    connect(m_control, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_localMenu->popup(m_control->viewport()->mapToGlobal(pos)); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tabs);
    layout->addWidget(m_control, 1);
    layout->addWidget(m_status);

    connect(m_tabs, &QTabBar::currentChanged, this, &EditWindow::switchTo);
    connect(m_control, &QPlainTextEdit::cursorPositionChanged, this, &EditWindow::updateStatus);
    connect(m_control, &QPlainTextEdit::modificationChanged, this, &EditWindow::updateStatus);
    connect(m_control, &EditControl::searchTextChanged, this, [this](const QString& text) {
        m_status->SetSimplePanel(m_control->searching());
        m_status->SetSimpleText(QStringLiteral("Searching for: ") + text);
        if (!m_control->searching())
            updateStatus();
    });
    connect(m_control, &QPlainTextEdit::textChanged, this, [this] {
        if (m_shown && m_shown->module())
            m_shown->module()->notifyOld(ncEditorModified);
    });
    m_control->setDocument(&m_empty);
    m_control->setReadOnly(true);
    applyOptions();
    resize(720, 560);
    restorePlacement(this, ide.profile());
}

EditWindow::~EditWindow()
{
    // The placeholder document goes before QWidget's destructor hides the
    // window, and hiding moves the focus out of the control: hide first and
    // free the control while the document it shows still exists.
    hide();
    m_control->setDocument(&m_empty);
    for (const auto& buffer : m_buffers) {
        if (buffer->control() == m_control)
            buffer->setControl(nullptr);
        buffer->setOpenInEditor(false); // another window over it says so again (relinkBuffers)
    }
    delete m_control;
}

void EditWindow::closeEvent(QCloseEvent* event)
{
    emit closing();
    QWidget::closeEvent(event);
}

void EditWindow::relinkBuffers()
{
    for (const auto& buffer : m_buffers)
        buffer->setOpenInEditor(true);
    if (m_shown && !m_shown->control())
        m_shown->setControl(m_control);
}

int EditWindow::addTab(const std::shared_ptr<SourceBuffer>& buffer)
{
    int tab = tabOf(buffer.get());
    if (tab >= 0)
        return tab;
    m_buffers.append(buffer);
    buffer->setOpenInEditor(true);
    // Every window over the buffer shows its state.
    buffer->onReadOnlyChanged = [&ide = m_ide] {
        for (EditWindow* window : ide.editWindows())
            window->updateStatus();
    };
    applyOptions();
    return m_tabs->addTab(QFileInfo(buffer->GetFileName()).fileName());
}

void EditWindow::keepBuffer(const std::shared_ptr<SourceBuffer>& buffer)
{
    addTab(buffer);
    if (!m_shown)
        switchTo(tabOf(buffer.get()));
}

void EditWindow::applyOptions()
{
    const EditorOptions options = EditorOptions::read(m_ide.profile());
    m_control->setFont(options.font());
    for (const auto& buffer : m_buffers) {
        buffer->document()->setDefaultFont(options.font());
        if (auto* old = buffer->document()->findChild<QSyntaxHighlighter*>())
            delete old;
        const QString ext = QFileInfo(buffer->GetFileName()).suffix().toLower();
        const bool pascal = ext == QLatin1String("pas") || ext == QLatin1String("dpr") || ext == QLatin1String("dpk");
        const bool cpp = ext == QLatin1String("cpp") || ext == QLatin1String("h") || ext == QLatin1String("hpp") ||
                         ext == QLatin1String("c");
        if (pascal || cpp)
            new SourceHighlighter(buffer->document(), options, pascal);
    }
}

int EditWindow::tabOf(const SourceBuffer* buffer) const
{
    for (int i = 0; i < m_buffers.size(); ++i)
        if (m_buffers[i].get() == buffer)
            return i;
    return -1;
}

void EditWindow::showBuffer(const std::shared_ptr<SourceBuffer>& buffer)
{
    const int tab = addTab(buffer);
    m_tabs->setCurrentIndex(tab);
    switchTo(tab);
    show();
    raise();
    activateWindow();
    m_control->setFocus();
}

void EditWindow::closeBuffer(SourceBuffer* buffer)
{
    const int tab = tabOf(buffer);
    if (tab < 0)
        return;
    if (m_shown.get() == buffer) {
        if (buffer->control() == m_control)
            buffer->setControl(nullptr);
        m_shown.reset();
        m_control->setDocument(&m_empty);
    }
    m_buffers.removeAt(tab);
    buffer->setOpenInEditor(false);
    for (EditWindow* other : m_ide.editWindows())
        if (other != this && other->tabOf(buffer) >= 0)
            buffer->setOpenInEditor(true);
    m_tabs->removeTab(tab);
    if (m_buffers.isEmpty()) {
        hide();
        updateStatus();
    }
}

void EditWindow::switchTo(int tab)
{
    std::shared_ptr<SourceBuffer> buffer = m_buffers.value(tab);
    if (!buffer || (buffer == m_shown && buffer->control() == m_control))
        return;
    if (m_shown && m_shown->control() == m_control)
        m_shown->setControl(nullptr);
    m_shown = buffer;
    m_control->stopIncrementalSearch();
    m_control->setDocument(buffer->document());
    buffer->setControl(m_control);
    setWindowTitle(buffer->GetFileName());
    if (buffer->module())
        m_ide.setCurrentModule(buffer->module());
    updateStatus();
}

std::shared_ptr<SourceBuffer> EditWindow::topBuffer() const { return m_shown; }

void EditWindow::refreshTabs()
{
    for (int i = 0; i < m_buffers.size(); ++i)
        m_tabs->setTabText(i, QFileInfo(m_buffers[i]->GetFileName()).fileName());
    if (m_shown)
        setWindowTitle(m_shown->GetFileName());
}

void EditWindow::updateStatus()
{
    if (m_control->searching())
        return;
    if (!m_shown) {
        for (int i = 0; i < m_status->PanelCount(); ++i)
            m_status->Panel(i)->SetText(QString());
        return;
    }
    const QTextCursor cursor = m_control->textCursor();
    m_status->Panel(spPosition)->SetText(QStringLiteral("%1: %2").arg(cursor.blockNumber() + 1).arg(cursor.positionInBlock() + 1));
    m_status->Panel(spModified)->SetText(m_shown->GetModified() ? QStringLiteral("Modified") : QString());
    m_status->Panel(spInsert)->SetText(m_shown->GetIsReadOnly()   ? QStringLiteral("Read only")
                                       : m_control->overwriteMode() ? QStringLiteral("Overwrite")
                                                                    : QStringLiteral("Insert"));
}

void EditWindow::undo()
{
    if (m_shown && !m_shown->GetIsReadOnly())
        m_control->undo();
}

void EditWindow::redo()
{
    if (m_shown && !m_shown->GetIsReadOnly())
        m_control->redo();
}

void EditWindow::selectAll() { m_control->selectAll(); }

void EditWindow::find()
{
    QString text;
    if (!vcl::prompts().inputBox(QStringLiteral("Find Text"), QStringLiteral("Text to find:"),
                                 m_control->textCursor().selectedText().isEmpty() ? m_lastFind
                                                                                  : m_control->textCursor().selectedText(),
                                 text) ||
        text.isEmpty())
        return;
    m_lastFind = text;
    findAgain();
}

void EditWindow::findAgain()
{
    if (m_lastFind.isEmpty() || !m_shown)
        return;
    if (!m_control->find(m_lastFind))
        vcl::prompts().messageBox(QStringLiteral("Search string '%1' not found").arg(m_lastFind),
                                  m_ide.profile().productIdentifier, vcl::MB_OK | vcl::MB_ICONINFORMATION);
}

void EditWindow::startIncrementalSearch()
{
    if (!m_shown)
        return;
    show();
    raise();
    m_control->setFocus();
    m_control->startIncrementalSearch();
}

} // namespace host
