#include "uQVNForm.h"

#include "uQVNRegistry.h"
#include "uQVNUtils.h"

#include "vcl/Component.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/ModalRunner.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QVariant>

namespace {

const char* const HelpContextProperty = "helpContext";

// Context-menu requests start at the control under the mouse; the control's
// form sees them first, so a control with a help context offers its help,
// whenever the control was made.
class ContextRequestRouter : public QObject {
public:
    static void install()
    {
        static QPointer<ContextRequestRouter> router;
        if (router || !QCoreApplication::instance())
            return;
        router = new ContextRequestRouter(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(router);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::ContextMenu && type != QEvent::WhatsThis && type != QEvent::QueryWhatsThis)
            || !watched->isWidgetType())
            return false;
        auto* control = static_cast<QWidget*>(watched);
        if (control->isWindow())
            return false;
        auto* form = qobject_cast<TQVNForm*>(control->window());
        if (!form)
            return false;
        switch (type) {
        case QEvent::ContextMenu:
            return form->ContextRequest(static_cast<QContextMenuEvent*>(event)->globalPos());
        case QEvent::QueryWhatsThis: // the "?" mode's cursor over a control with help
            if (TQVNForm::HelpContext(control) == 0)
                return false;
            event->accept();
            return true;
        default: // the title bar's "?" button, then a click on the control
            return form->ShowControlHelp(control);
        }
    }

private:
    using QObject::QObject;
};

} // namespace

TQVNForm::TQVNForm(QWidget* Owner)
    : QDialog(Owner)
    , FRegWindow(QVNRegFactory->CreateRegWindow())
{
    setWindowTitle(QStringLiteral("Quorvane"));
    QFont designed(QStringLiteral("MS Sans Serif"));
    designed.setPixelSize(11);
    setFont(designed);

    pmWhatsThis = new vcl::PopupMenu(this);
    pmWhatsThis->setObjectName(QStringLiteral("pmWhatsThis"));
    pmWhatsThis->AutoPopup = false;
    WhatsThis1 = new vcl::MenuItem(pmWhatsThis);
    WhatsThis1->setObjectName(QStringLiteral("WhatsThis1"));
    WhatsThis1->SetCaption(QStringLiteral("What's This?"));
    WhatsThis1->OnClick = [this](QObject* Sender) { WhatsThis1Click(Sender); };
    pmWhatsThis->Items()->Add(WhatsThis1);
    ApplyWindowFlags();
    ContextRequestRouter::install();
}

TQVNForm::~TQVNForm() = default;

void* TQVNForm::operator new(std::size_t Size) { return ::operator new(Size); }

void TQVNForm::operator delete(void* Memory) { ::operator delete(Memory); }

void TQVNForm::operator delete(TQVNForm* Form, std::destroying_delete_t)
{
    Form->BeforeDestruction();
    Form->~TQVNForm();
    ::operator delete(Form);
}

void TQVNForm::AfterConstruction()
{
    // Per-form values live under the form's class name, known only now.
    RegWindow().SetFormName(TRegWindow::FormClassName(this));
    if (!IsSizeable()) {
        vcl::takeDesignedSize(this);
        setFixedSize(size());
    }
    LoadPlacement();
    FConstructed = true;
}

void TQVNForm::BeforeDestruction()
{
    if (!FConstructed)
        return;
    FConstructed = false;
    vcl::guarded(this, [this] { SavePlacement(); });
}

void TQVNForm::SetBorderStyle(TFormBorderStyle Style)
{
    FBorderStyle = Style;
    ApplyWindowFlags();
}

void TQVNForm::SetBorderIcons(unsigned Icons)
{
    FBorderIcons = Icons;
    ApplyWindowFlags();
}

void TQVNForm::ApplyWindowFlags()
{
    const bool toolWindow = FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin;
    Qt::WindowFlags flags = (toolWindow ? Qt::Tool : Qt::Dialog) | Qt::CustomizeWindowHint;
    if (FBorderStyle == bsNone) {
        flags |= Qt::FramelessWindowHint;
    } else {
        flags |= Qt::WindowTitleHint;
        if (FBorderIcons & biSystemMenu)
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (FBorderIcons & biMinimize)
            flags |= Qt::WindowMinimizeButtonHint;
        if (FBorderIcons & biMaximize)
            flags |= Qt::WindowMaximizeButtonHint;
        if (FBorderIcons & biHelp)
            flags |= Qt::WindowContextHelpButtonHint;
    }
    if (!IsSizeable())
        flags |= Qt::MSWindowsFixedSizeDialogHint;
    setWindowFlags(flags);
}

int TQVNForm::HelpContext(const QWidget* Control) { return Control ? Control->property(HelpContextProperty).toInt() : 0; }

void TQVNForm::SetHelpContext(QWidget* Control, int Context) { Control->setProperty(HelpContextProperty, Context); }

int TQVNForm::ShowModal() { return vcl::showModal(this); }

void TQVNForm::LoadPlacement()
{
    if (IsSizeable())
        RegWindow().RestoreForm(this);
    else
        TRegWindow::CenterOnScreen(this);
}

void TQVNForm::SavePlacement() { RegWindow().SaveForm(this); }

bool TQVNForm::ShowControlHint(QString& HintStr, bool& CanShow, vcl::HintInfo& HintInfo)
{
    const QWidget* control = HintInfo.HintControl;
    if (!control || control->window() != this)
        return false;
    CanShow = true;
    HintInfo.HintWindowClass = QStringLiteral("TQVNHelpHintWindow");
    HintInfo.HintMaxWidth = 300;
    HintInfo.HideTimeout = vcl::HintInfo().HideTimeout + 1000;
    // A hint that is a number is a help context, not a text to show.
    bool isNumber = false;
    if (control->toolTip().trimmed().toInt(&isNumber) != 0 && isNumber)
        HintStr.clear();
    return true;
}

void TQVNForm::WMSizing(unsigned Edge, QRect& Rect) const
{
    if (Rect.width() < minimumWidth()) {
        if (Edge == WMSZ_RIGHT || Edge == WMSZ_TOPRIGHT || Edge == WMSZ_BOTTOMRIGHT)
            Rect.setWidth(minimumWidth());
        else
            Rect.setLeft(Rect.left() + Rect.width() - minimumWidth());
    }
    if (Rect.height() < minimumHeight()) {
        if (Edge == WMSZ_BOTTOM || Edge == WMSZ_BOTTOMLEFT || Edge == WMSZ_BOTTOMRIGHT)
            Rect.setHeight(minimumHeight());
        else
            Rect.setTop(Rect.top() + Rect.height() - minimumHeight());
    }
}

void TQVNForm::WMHelp(const THelpInfo& Info)
{
    const QString helpFile = QDir::isAbsolutePath(HelpFile) ? HelpFile : AddInFolder() + QLatin1Char('/') + HelpFile;
    RunProgram(QStringLiteral("WinHlp32"),
               QLatin1Char('"') + helpFile + QStringLiteral("\" ") + QString::number(Info.dwContextId), rwNoWait,
               false);
}

void TQVNForm::FormContextPopup(const QPoint& MousePos, bool& Handled)
{
    // The innermost control, disabled ones included; a click on a list's
    // viewport or a spin box's edit field is a click on that control.
    QWidget* control = vcl::controlAt(this, MousePos);
    if (!control || HelpContext(control) == 0)
        return;
    FPopupComponent = control;
    pmWhatsThis->popup(mapToGlobal(MousePos));
    Handled = true;
}

void TQVNForm::WhatsThis1Click(QObject*) { ShowControlHelp(FPopupComponent); }

bool TQVNForm::ShowControlHelp(QWidget* Control)
{
    if (!Control || HelpContext(Control) == 0)
        return false;
    THelpInfo info;
    info.hItemHandle = Control;
    info.dwContextId = HelpContext(Control);
    info.MousePos = Control->mapToGlobal(QPoint(0, 0));
    vcl::guarded(this, [&] { WMHelp(info); });
    return true;
}

bool TQVNForm::ContextRequest(const QPoint& GlobalPos)
{
    bool handled = false;
    vcl::guarded(this, [&] { FormContextPopup(mapFromGlobal(GlobalPos), handled); });
    return handled;
}

void TQVNForm::contextMenuEvent(QContextMenuEvent* Event)
{
    if (ContextRequest(Event->globalPos()))
        Event->accept();
    else
        Event->ignore();
}
