#pragma once
// Common controls: the status bar with panels, the tool bar and its buttons.
#include "Event.h"
#include "Keys.h"
#include "Menus.h"

#include <QString>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <memory>
#include <vector>

class QPainter;

namespace vcl {

class ImageList;

enum class PanelBevel { pbNone, pbLowered, pbRaised };
enum class PanelStyle { psText, psOwnerDraw };

class StatusBar;

class StatusPanel {
public:
    int Width = 50;
    PanelBevel Bevel = PanelBevel::pbLowered;
    PanelStyle Style = PanelStyle::psText;
    Qt::Alignment Alignment = Qt::AlignLeft;

    QString Text() const { return m_text; }
    void SetText(const QString& text);
    // The panel's position among the bar's panels; setting it moves the panel.
    int Index() const;
    void SetIndex(int index);
    StatusBar* Bar() const { return m_bar; }

private:
    friend class StatusBar;
    explicit StatusPanel(StatusBar* bar) : m_bar(bar) {}
    StatusBar* m_bar;
    QString m_text;
};

// A status bar of panels from left to right, or one simple panel over the
// whole bar while SimplePanel is set.
class StatusBar : public QWidget {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* owner = nullptr);
    ~StatusBar() override;

    int PanelCount() const { return static_cast<int>(m_panels.size()); }
    StatusPanel* Panel(int index) const;
    StatusPanel* AddPanel();
    StatusPanel* InsertPanel(int index);
    void DeletePanel(int index);
    int IndexOf(const StatusPanel* panel) const;
    void MovePanel(int from, int to);
    // The rectangle a panel takes on the bar.
    QRect PanelRect(int index) const;

    bool SimplePanel() const { return m_simplePanel; }
    void SetSimplePanel(bool simple);
    QString SimpleText() const { return m_simpleText; }
    void SetSimpleText(const QString& text);

    bool ShowHint() const;
    void SetShowHint(bool show);

    // While a panel is drawn by its owner: the painter to draw with.
    QPainter* Canvas() const { return m_canvas; }

    Event<void(StatusBar* Bar, StatusPanel* Panel, const QRect& Rect)> OnDrawPanel;
    Event<void(QObject* Sender, Qt::MouseButton Button, ShortCut Shift, int X, int Y)> OnMouseDown;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    friend class StatusPanel;
    std::vector<std::unique_ptr<StatusPanel>> m_panels;
    bool m_simplePanel = false;
    QString m_simpleText;
    QPainter* m_canvas = nullptr;
};

struct SizeConstraints {
    int MinWidth = 0;
    int MinHeight = 0;
    int MaxWidth = 0;
    int MaxHeight = 0;
};

enum class DragKind { dkDrag, dkDock };
enum class DragMode { dmManual, dmAutomatic };

// A dockable tool bar. Its parent is a main window (it docks in its tool bar
// area) or any widget.
class ToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit ToolBar(QObject* owner = nullptr);

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }

    // Places the bar in the parent: a QMainWindow's tool bar area (after the
    // bars there), or a plain child.
    void SetParent(QWidget* parent);

    bool DockSite = false;
    vcl::DragKind DragKind = DragKind::dkDock;
    vcl::DragMode DragMode = DragMode::dmAutomatic;
    SizeConstraints Constraints;
    void ApplyConstraints();

    ImageList* Images() const { return m_images; }
    void SetImages(ImageList* images) { m_images = images; }
    vcl::PopupMenu* PopupMenu() const { return m_popup; }
    void SetPopupMenu(vcl::PopupMenu* menu);
    bool ShowHint = true;
    bool ShowCaptions() const { return toolButtonStyle() == Qt::ToolButtonTextUnderIcon; }
    void SetShowCaptions(bool show);

    // The docking events of the VCL bar, kept for copying.
    Event<void(QObject* Sender, QWidget* DockClient, QPoint& InfluenceRect, bool& CanDock)> OnGetSiteInfo;
    Event<void(QObject* Sender)> OnStartDock;
    Event<void(QObject* Sender, QObject* Target, int X, int Y)> OnEndDock;

    // The bar's buttons from left to right.
    QList<QToolButton*> Buttons() const;
    // Puts a button (or any control) at that place (0 first; -1 last).
    void InsertControl(QWidget* control, int index);

private:
    ImageList* m_images = nullptr;
    vcl::PopupMenu* m_popup = nullptr;
};

// A tool bar button showing an action.
class ToolButton : public QToolButton {
    Q_OBJECT
public:
    explicit ToolButton(QObject* owner = nullptr);
    void SetAction(Action* action) { setDefaultAction(action); }
};

} // namespace vcl
