#pragma once
// The IDE's smaller windows: the Project Manager ("TProjectManagerForm"),
// the to-do list, the form view standing in for the designer, the type
// library editor ("TTypeLibEditForm") and the editor options dialog.
#include "Editors.h"

#include <QDialog>
#include <QWidget>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QSpinBox;
class QTreeWidget;

namespace vcl {
class PopupMenu;
class StatusBar;
} // namespace vcl

namespace host {

class Ide;

class ProjectManagerForm : public QWidget {
    Q_OBJECT
public:
    explicit ProjectManagerForm(Ide& ide);
    ~ProjectManagerForm() override;

    void refresh();
    // The file of the selected node (what the status bar shows).
    QString selectedFile() const;
    // Selects the node of that file; false when it is not listed.
    bool select(const QString& fileName);
    QTreeWidget* tree() const { return m_tree; }

private:
    void rebuildPopup();
    Ide& m_ide;
    QTreeWidget* m_tree;
    vcl::StatusBar* m_status;
    vcl::PopupMenu* m_popup;
};

class ToDoWindow : public QWidget {
    Q_OBJECT
public:
    explicit ToDoWindow(Ide& ide);
    void refresh();
    QTreeWidget* list() const { return m_list; }

private:
    Ide& m_ide;
    QTreeWidget* m_list;
};

class FormView : public QWidget {
    Q_OBJECT
public:
    FormView(Ide& ide, std::shared_ptr<FormEditor> form);
    ~FormView() override;
    // Shows the form's text and position again (after a reload or a lock change).
    void refresh();
    // A designer change: new text, or the form moved.
    void applyText(const QString& text);
    void moveForm(int left, int top);

protected:
    void changeEvent(QEvent* event) override;

private:
    Ide& m_ide;
    std::shared_ptr<FormEditor> m_form;
    QPlainTextEdit* m_text;
    QSpinBox* m_left;
    QSpinBox* m_top;
    QLabel* m_lock;
    bool m_updating = false;
};

class TypeLibEditForm : public QWidget {
    Q_OBJECT
public:
    TypeLibEditForm(Ide& ide, const QString& fileName);
};

// Tools > Editor Options: font and size, kept in the registry store.
void showEditorOptions(Ide& ide, QWidget* parent);

} // namespace host
