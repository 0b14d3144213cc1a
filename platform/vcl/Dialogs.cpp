#include "Dialogs.h"

#include "Application.h"
#include "Component.h"
#include "ModalRunner.h"
#include "Prompts.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace vcl {

namespace {

// Runs a callback on the first Show event of the watched widget.
class ShowWatcher : public QObject {
public:
    ShowWatcher(QWidget* watched, std::function<void()> onShow) : QObject(watched), m_onShow(std::move(onShow))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The dialog is laid out by now, so a hook can measure its controls.
        if (event->type() == QEvent::Show && m_onShow) {
            auto run = std::move(m_onShow);
            m_onShow = nullptr;
            run();
        }
        return false;
    }

private:
    std::function<void()> m_onShow;
};

// A panel a hook docks into the shown dialog (a child outside its layout)
// keeps the room it was given: the layout's bottom margin grows by the
// panels' heights, so the dialog's own controls stay above them.
class DockedPanels : public QObject {
public:
    explicit DockedPanels(QWidget* dialog) : QObject(dialog), m_dialog(dialog)
    {
        if (QLayout* layout = dialog->layout())
            m_margins = layout->contentsMargins();
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_dialog && event->type() == QEvent::ChildAdded && m_dialog->isVisible()) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType() && !qobject_cast<QWidget*>(child)->isWindow()) {
                m_panels.append(static_cast<QWidget*>(child));
                child->installEventFilter(this);
            }
        }
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::Hide)
            makeRoom();
        return false;
    }

private:
    void makeRoom()
    {
        QLayout* layout = m_dialog->layout();
        if (!layout)
            return;
        int height = 0;
        for (const QPointer<QWidget>& panel : m_panels)
            if (panel && layout->indexOf(panel) < 0 && !panel->isHidden())
                height += panel->height();
        QMargins margins = m_margins;
        margins.setBottom(m_margins.bottom() + height);
        if (layout->contentsMargins() != margins)
            layout->setContentsMargins(margins);
    }

    QWidget* m_dialog;
    QMargins m_margins;
    QList<QPointer<QWidget>> m_panels;
};

} // namespace

OpenDialog::OpenDialog(QObject* owner) : QObject(owner) {}

bool OpenDialog::Execute(QWidget* parent)
{
    FileDialogOptions options;
    options.title = Title;
    options.filter = Filter;
    options.filterIndex = FilterIndex;
    options.initialFolder = InitialDir;
    options.fileName = FileName;
    options.defaultExt = DefaultExt;
    options.multiSelect = MultiSelect;

    if (!dynamic_cast<QtPrompts*>(&prompts())) {
        Files = prompts().openFileDialog(options);
        FileName = Files.value(0);
        return !Files.isEmpty();
    }

    QFileDialog dialog(parent, Title, InitialDir, qtFileFilter(Filter));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(MultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!DefaultExt.isEmpty())
        dialog.setDefaultSuffix(DefaultExt);
    const QStringList filters = dialog.nameFilters();
    if (FilterIndex >= 1 && FilterIndex <= filters.size())
        dialog.selectNameFilter(filters[FilterIndex - 1]);
    if (!FileName.isEmpty())
        dialog.selectFile(FileName);
    setClassName(&dialog, QStringLiteral("#32770"));
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Open))
            setControlId(ok, IDOK);
    if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        setControlId(name, IDC_FILENAME_EDIT);

    m_window = &dialog;
    new DockedPanels(&dialog);
    new ShowWatcher(&dialog, [this] { guarded(this, [this] { OnShow(this); }); });
    const bool chosen = showModal(&dialog) == mrOk;
    m_window = nullptr;
    if (chosen) {
        Files = dialog.selectedFiles();
        FileName = Files.value(0);
        const QStringList chosenFilters = dialog.nameFilters();
        FilterIndex = static_cast<int>(chosenFilters.indexOf(dialog.selectedNameFilter())) + 1;
    }
    return chosen;
}

} // namespace vcl
