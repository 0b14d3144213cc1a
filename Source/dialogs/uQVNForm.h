#pragma once
// The base of every window of the add-in: one look, a placement remembered
// from one IDE run to the next, "What's This?" help for controls that carry
// a help context, tooltips through the add-in's hint window, and a minimum
// size kept while the window is dragged.
//
// Forms live on the heap and are made with TQVNForm::Create<T>(...): the
// placement is loaded once construction is complete (so the overrides of
// descendants run), and saved when the form is deleted, before any part of
// it is destroyed, only when construction completed.
#include "vcl/Application.h"

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QString>
#include <memory>
#include <cstddef>
#include <new>
#include <utility>

class QContextMenuEvent;
class TRegWindow;

namespace vcl {
class MenuItem;
class PopupMenu;
} // namespace vcl

// The record a WM_HELP message carries.
struct THelpInfo {
    static constexpr int HELPINFO_WINDOW = 1;
    int cbSize = 28;
    int iContextType = HELPINFO_WINDOW;
    int iCtrlId = 0;
    QWidget* hItemHandle = nullptr;
    int dwContextId = 0;
    QPoint MousePos; // screen coordinates
};

class TQVNForm : public QDialog {
    Q_OBJECT
public:
    enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
    enum TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
    // The edge a WM_SIZING message names.
    enum TSizingEdge : unsigned {
        WMSZ_LEFT = 1, WMSZ_RIGHT = 2, WMSZ_TOP = 3, WMSZ_TOPLEFT = 4, WMSZ_TOPRIGHT = 5,
        WMSZ_BOTTOM = 6, WMSZ_BOTTOMLEFT = 7, WMSZ_BOTTOMRIGHT = 8
    };

    template <class T, class... Args>
    static T* Create(Args&&... args)
    {
        std::unique_ptr<T> form(new T(std::forward<Args>(args)...));
        static_cast<TQVNForm*>(form.get())->AfterConstruction();
        return form.release();
    }

    explicit TQVNForm(QWidget* Owner = nullptr);
    ~TQVNForm() override;
    // Delete runs BeforeDestruction while the whole form still exists.
    static void* operator new(std::size_t Size);
    static void* operator new(std::size_t, void* Place) noexcept { return Place; }
    void operator delete(TQVNForm* Form, std::destroying_delete_t);
    // Frees the memory of a form whose constructor failed.
    static void operator delete(void* Memory);
    static void operator delete(void*, void*) noexcept {}

    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle Style);
    unsigned BorderIcons() const { return FBorderIcons; }
    void SetBorderIcons(unsigned Icons);
    bool IsSizeable() const { return FBorderStyle == bsSizeable || FBorderStyle == bsSizeToolWin; }

    QString HelpFile = QStringLiteral("Quorx.hlp");
    // A control's (or form's) help context: its "helpContext" property, 0 when none.
    static int HelpContext(const QWidget* Control);
    static void SetHelpContext(QWidget* Control, int Context);

    // Shows the form modally (through the modal runner); its modal result.
    virtual int ShowModal();
    virtual void LoadPlacement();
    virtual void SavePlacement();
    // Called by the hint manager for controls on this form; false when it
    // leaves the hint to the handler installed before it.
    virtual bool ShowControlHint(QString& HintStr, bool& CanShow, vcl::HintInfo& HintInfo);

    // WM_SIZING: keeps the dragged edge from taking the form below its minimum size.
    void WMSizing(unsigned Edge, QRect& Rect) const;
    // WM_HELP: opens the help file at the record's context.
    virtual void WMHelp(const THelpInfo& Info);

    // The "What's This?" request over the form at a point of it (form coordinates).
    void FormContextPopup(const QPoint& MousePos, bool& Handled);
    void WhatsThis1Click(QObject* Sender);
    // A context-menu request at a screen point over the form; true when handled.
    bool ContextRequest(const QPoint& GlobalPos);
    // Sends WM_HELP for the control when it has a help context; false when it has none.
    bool ShowControlHelp(QWidget* Control);

    vcl::PopupMenu* pmWhatsThis = nullptr;
    vcl::MenuItem* WhatsThis1 = nullptr;

protected:
    virtual void AfterConstruction();
    virtual void BeforeDestruction();
    TRegWindow& RegWindow() const { return *FRegWindow; }

    void contextMenuEvent(QContextMenuEvent* Event) override;

private:
    void ApplyWindowFlags();

    std::unique_ptr<TRegWindow> FRegWindow;
    bool FConstructed = false;
    TFormBorderStyle FBorderStyle = bsSizeable;
    unsigned FBorderIcons = biSystemMenu | biHelp;
    QPointer<QWidget> FPopupComponent;
};
