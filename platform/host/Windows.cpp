#include "Windows.h"

#include "vcl/Application.h"
#include "vcl/ComCtrls.h"
#include "vcl/Component.h"
#include "EditWindow.h"
#include "Ide.h"
#include "MainWindow.h"
#include "vcl/Menus.h"
#include "vcl/ModalRunner.h"
#include "Placement.h"
#include "vcl/Prompts.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace host {

namespace {

constexpr int FileRole = Qt::UserRole;

QTreeWidgetItem* node(QTreeWidgetItem* parent, const QString& text, const QString& fileName)
{
    auto* item = new QTreeWidgetItem(parent, {text, fileName.isEmpty() ? QString() : QFileInfo(fileName).absolutePath()});
    item->setData(0, FileRole, fileName);
    return item;
}

} // namespace

// ---------------------------------------------------------------- Project Manager

ProjectManagerForm::ProjectManagerForm(Ide& ide)
    : QWidget(nullptr, Qt::Window), m_ide(ide), m_tree(new QTreeWidget(this)), m_status(new vcl::StatusBar(this)),
      m_popup(new vcl::PopupMenu(this))
{
    vcl::setClassName(this, QStringLiteral("TProjectManagerForm"));
    setObjectName(QStringLiteral("ProjectManager"));
    setWindowTitle(QStringLiteral("Project Manager"));
    m_tree->setObjectName(QStringLiteral("ProjectTree"));
    m_tree->setHeaderLabels({QStringLiteral("Files"), QStringLiteral("Path")});
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->header()->setStretchLastSection(true);
    m_status->setObjectName(QStringLiteral("ProjectStatusBar"));
    m_status->SetSimplePanel(true);
    m_popup->setObjectName(QStringLiteral("PopupMenu1"));
    m_popup->OnPopup = [this](QObject*) { rebuildPopup(); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tree, 1);
    layout->addWidget(m_status);

    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this] { m_status->SetSimpleText(selectedFile()); });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        const QString file = item->data(0, FileRole).toString();
        if (!file.isEmpty())
            vcl::guarded(this, [&] { m_ide.openFile(file); });
    });
    connect(m_tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_popup->popup(m_tree->viewport()->mapToGlobal(pos)); });
    connect(&ide, &Ide::modulesChanged, this, &ProjectManagerForm::refresh);
    resize(320, 400);
    restorePlacement(this, ide.profile());
    refresh();
}

ProjectManagerForm::~ProjectManagerForm() = default;

void ProjectManagerForm::refresh()
{
    const QString selected = selectedFile();
    m_tree->clear();
    auto group = m_ide.projectGroup();
    QTreeWidgetItem* root = new QTreeWidgetItem(m_tree, {group ? QFileInfo(group->GetFileName()).completeBaseName()
                                                               : QStringLiteral("ProjectGroup1")});
    root->setData(0, FileRole, group ? group->GetFileName() : QString());
    auto active = m_ide.activeProject();
    for (const auto& module : m_ide.modules()) {
        auto project = std::dynamic_pointer_cast<ProjectModule>(module);
        if (!project)
            continue;
        QTreeWidgetItem* projectNode = node(root, project->displayName() + QStringLiteral(".exe"), project->GetFileName());
        if (project == active) {
            QFont bold = projectNode->font(0);
            bold.setBold(true);
            projectNode->setFont(0, bold);
        }
        for (const auto& unit : project->units()) {
            QTreeWidgetItem* unitNode = node(projectNode, QFileInfo(unit.fileName).fileName(), unit.fileName);
            if (!unit.formName.isEmpty())
                node(unitNode, unit.formName, QFileInfo(unit.fileName).path() + QLatin1Char('/') +
                                                  QFileInfo(unit.fileName).completeBaseName() + QStringLiteral(".dfm"));
        }
    }
    m_tree->expandAll();
    m_tree->resizeColumnToContents(0);
    if (!select(selected))
        m_status->SetSimpleText(QString());
}

QString ProjectManagerForm::selectedFile() const
{
    QTreeWidgetItem* item = m_tree->currentItem();
    return item ? item->data(0, FileRole).toString() : QString();
}

bool ProjectManagerForm::select(const QString& fileName)
{
    if (fileName.isEmpty())
        return false;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->data(0, FileRole).toString().compare(fileName, Qt::CaseInsensitive) == 0) {
            m_tree->setCurrentItem(*it);
            m_status->SetSimpleText(fileName);
            return true;
        }
    return false;
}

void ProjectManagerForm::rebuildPopup()
{
    // The entries depend on the node the popup opens on.
    m_popup->Items()->Clear();
    const QString file = selectedFile();
    auto project = m_ide.activeProject();
    auto add = [this](const QString& name, const QString& caption, bool enabled, std::function<void()> run) {
        auto* item = new vcl::MenuItem(m_popup);
        item->setObjectName(name);
        item->SetCaption(caption);
        item->setEnabled(enabled);
        if (run)
            item->OnClick = [this, run](QObject*) { vcl::guarded(this, run); };
        m_popup->Items()->Add(item);
    };
    const bool isUnit = project && !file.isEmpty() && project->holds(file);
    auto selectedProject = std::dynamic_pointer_cast<ProjectModule>(m_ide.moduleOfFile(file));
    add(QStringLiteral("OpenItem"), QStringLiteral("&Open"), !file.isEmpty(), [this, file] { m_ide.openFile(file); });
    add(QStringLiteral("AddItem"), QStringLiteral("&Add..."), project != nullptr,
        [this] { m_ide.mainWindow()->addToProject(); });
    add(QStringLiteral("RemoveItem"), QStringLiteral("&Remove From Project..."), isUnit,
        [this] { m_ide.mainWindow()->removeFromProject(); });
    add(QStringLiteral("N1"), QStringLiteral("-"), true, nullptr);
    add(QStringLiteral("ActivateItem"), QStringLiteral("Acti&vate"), selectedProject && selectedProject != project,
        [this, selectedProject] { m_ide.setActiveProject(selectedProject.get()); });
    add(QStringLiteral("SaveItem"), QStringLiteral("&Save"), m_ide.moduleOfFile(file) != nullptr, [this, file] {
        if (auto module = m_ide.moduleOfFile(file))
            m_ide.saveModule(module.get());
    });
}

// ---------------------------------------------------------------- To-do list

ToDoWindow::ToDoWindow(Ide& ide) : QWidget(nullptr, Qt::Window), m_ide(ide), m_list(new QTreeWidget(this))
{
    vcl::setClassName(this, QStringLiteral("TToDoListWindow"));
    setObjectName(QStringLiteral("ToDoListWindow"));
    setWindowTitle(QStringLiteral("To-Do List"));
    m_list->setObjectName(QStringLiteral("ToDoList"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("Action Item"), QStringLiteral("!"), QStringLiteral("Module"),
                             QStringLiteral("Owner"), QStringLiteral("Category")});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row) {
        const auto items = m_ide.toDoItems();
        const int index = m_list->indexOfTopLevelItem(row);
        if (index >= 0 && index < items.size())
            vcl::guarded(this, [&] { items[index]->DoubleClicked(); });
    });
    connect(m_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row) {
        const auto items = m_ide.toDoItems();
        const int index = m_list->indexOfTopLevelItem(row);
        if (index >= 0 && index < items.size() && items[index]->GetChecked() != (row->checkState(0) == Qt::Checked))
            vcl::guarded(this, [&] { items[index]->SetChecked(row->checkState(0) == Qt::Checked); });
    });
    resize(560, 220);
}

void ToDoWindow::refresh()
{
    QSignalBlocker block(m_list);
    m_list->clear();
    for (const auto& item : m_ide.toDoItems()) {
        vcl::guarded(this, [&] {
            auto* row = new QTreeWidgetItem(m_list, {item->GetText(), QString::number(item->GetPriority()),
                                                     QFileInfo(item->GetModuleName()).fileName(), item->GetOwner(),
                                                     item->GetCategory()});
            row->setCheckState(0, item->GetChecked() ? Qt::Checked : Qt::Unchecked);
        });
    }
}

// ---------------------------------------------------------------- form view

FormView::FormView(Ide& ide, std::shared_ptr<FormEditor> form)
    : QWidget(nullptr, Qt::Window), m_ide(ide), m_form(std::move(form)), m_text(new QPlainTextEdit(this)),
      m_left(new QSpinBox(this)), m_top(new QSpinBox(this)), m_lock(new QLabel(this))
{
    vcl::setClassName(this, QStringLiteral("TFormDesigner"));
    setObjectName(QStringLiteral("FormDesigner_") + m_form->formName());
    setWindowTitle(m_form->formName().isEmpty() ? QFileInfo(m_form->GetFileName()).fileName() : m_form->formName());
    m_text->setObjectName(QStringLiteral("FormText"));
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(EditorOptions::read(ide.profile()).font());
    for (QSpinBox* box : {m_left, m_top})
        box->setRange(-10000, 10000);
    m_left->setObjectName(QStringLiteral("FormLeft"));
    m_top->setObjectName(QStringLiteral("FormTop"));
    m_lock->setObjectName(QStringLiteral("LockState"));

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Left:"), this));
    bar->addWidget(m_left);
    bar->addWidget(new QLabel(QStringLiteral("Top:"), this));
    bar->addWidget(m_top);
    bar->addStretch(1);
    bar->addWidget(m_lock);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_text, 1);

    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_updating)
            applyText(m_text->toPlainText());
    });
    auto moved = [this] {
        if (!m_updating)
            moveForm(m_left->value(), m_top->value());
    };
    connect(m_left, &QSpinBox::valueChanged, this, moved);
    connect(m_top, &QSpinBox::valueChanged, this, moved);
    resize(480, 420);
    refresh();
}

FormView::~FormView() = default;

void FormView::refresh()
{
    m_updating = true;
    if (m_text->toPlainText() != m_form->text())
        m_text->setPlainText(m_form->text());
    m_left->setValue(m_form->property(QStringLiteral("Left")).toInt());
    m_top->setValue(m_form->property(QStringLiteral("Top")).toInt());
    const bool locked = m_ide.controlsLocked();
    m_left->setEnabled(!locked);
    m_top->setEnabled(!locked);
    m_lock->setText(locked ? QStringLiteral("Controls locked") : QString());
    m_updating = false;
}

void FormView::applyText(const QString& text)
{
    const bool wasMoved = m_form->property(QStringLiteral("Left")) != QString::number(m_left->value()) ||
                          m_form->property(QStringLiteral("Top")) != QString::number(m_top->value());
    m_form->setText(text);
    refresh();
    m_ide.formChanged(m_form.get(), wasMoved);
}

void FormView::moveForm(int left, int top)
{
    if (m_ide.controlsLocked())
        return refresh();
    m_form->setProperty(QStringLiteral("Left"), QString::number(left));
    m_form->setProperty(QStringLiteral("Top"), QString::number(top));
    refresh();
    m_ide.formChanged(m_form.get(), true);
}

void FormView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_ide.formSelected(m_form.get());
    QWidget::changeEvent(event);
}

// ---------------------------------------------------------------- type library

TypeLibEditForm::TypeLibEditForm(Ide& ide, const QString& fileName) : QWidget(nullptr, Qt::Window)
{
    vcl::setClassName(this, QStringLiteral("TTypeLibEditForm"));
    setObjectName(QStringLiteral("TypeLibEditor"));
    setWindowTitle(QFileInfo(fileName).fileName());
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Type library %1 (%2 bytes)\nIt is reopened, never reloaded in place.")
                                 .arg(fileName)
                                 .arg(QFileInfo(fileName).size()),
                             this);
    label->setObjectName(QStringLiteral("TypeLibInfo"));
    layout->addWidget(label);
    resize(420, 160);
    (void)ide;
}

// ---------------------------------------------------------------- editor options

void showEditorOptions(Ide& ide, QWidget* parent)
{
    EditorOptions options = EditorOptions::read(ide.profile());
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("EditorOptionsDialog"));
    dialog.setWindowTitle(QStringLiteral("Editor Options"));
    auto* font = new QFontComboBox(&dialog);
    font->setObjectName(QStringLiteral("cbEditorFont"));
    font->setFontFilters(QFontComboBox::MonospacedFonts);
    font->setCurrentFont(options.font());
    auto* size = new QSpinBox(&dialog);
    size->setObjectName(QStringLiteral("seFontSize"));
    size->setRange(6, 72);
    size->setValue(options.fontSize);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QFormLayout(&dialog);
    layout->addRow(QStringLiteral("&Editor font:"), font);
    layout->addRow(QStringLiteral("&Size:"), size);
    layout->addRow(buttons);
    if (vcl::showModal(&dialog) != vcl::mrOk)
        return;
    options.fontName = font->currentFont().family();
    options.fontSize = size->value();
    options.write(ide.profile());
    ide.editWindow()->applyOptions();
}

} // namespace host
