#pragma once
// The code editor window ("TEditWindow"): one tab per open source file over
// one edit control ("TEditControl"), a status bar (position, modified,
// insert mode, messages; the simple panel during incremental search) and the
// context menu "EditorLocalMenu".
#include "Editors.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>
#include <memory>

class QTabBar;

namespace vcl {
class PopupMenu;
class StatusBar;
} // namespace vcl

namespace host {

class Ide;

class EditControl : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit EditControl(QWidget* parent);

    bool searching() const { return m_searching; }
    void startIncrementalSearch();
    void stopIncrementalSearch();

signals:
    void searchTextChanged(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool searchFrom(int position);
    // The IDE's default key mapping where Qt's differs: Ctrl+Y deletes the
    // line; Ctrl+K and Ctrl+Q begin two-key commands (Ctrl+Q Y deletes to the
    // end of the line). True when the key was taken.
    bool twoKeyOrLineCommand(QKeyEvent* event);

    bool m_searching = false;
    QString m_search;
    int m_searchStart = 0;
    int m_prefix = 0; // Qt::Key_K or Qt::Key_Q while a two-key command waits for its second key
};

class EditWindow : public QWidget {
    Q_OBJECT
public:
    // The index numbers the window's name ("EditWindow_0", "EditWindow_1"...).
    EditWindow(Ide& ide, int index);
    ~EditWindow() override;

    void showBuffer(const std::shared_ptr<SourceBuffer>& buffer);
    // Gives the buffer a tab without bringing it to the front.
    void keepBuffer(const std::shared_ptr<SourceBuffer>& buffer);
    void closeBuffer(SourceBuffer* buffer);
    QList<std::shared_ptr<SourceBuffer>> buffers() const { return m_buffers; }
    // After another window over the same buffers went: they are open here, the
    // one in front shown by this window's control.
    void relinkBuffers();
    std::shared_ptr<SourceBuffer> topBuffer() const;
    void refreshTabs();
    void applyOptions();

    EditControl* control() const { return m_control; }
    vcl::StatusBar* statusBar() const { return m_status; }
    vcl::PopupMenu* localMenu() const { return m_localMenu; }

    void undo();
    void redo();
    void selectAll();
    void find();
    void findAgain();
    void startIncrementalSearch();
    void updateStatus();

signals:
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void switchTo(int tab);
    int addTab(const std::shared_ptr<SourceBuffer>& buffer);
    int tabOf(const SourceBuffer* buffer) const;

    Ide& m_ide;
    QTabBar* m_tabs;
    EditControl* m_control;
    vcl::StatusBar* m_status;
    vcl::PopupMenu* m_localMenu;
    QList<std::shared_ptr<SourceBuffer>> m_buffers; // in tab order
    std::shared_ptr<SourceBuffer> m_shown;
    QString m_lastFind;
    QTextDocument m_empty;
};

} // namespace host
