#pragma once
// The IDE's main window ("TAppBuilder"): the main menu, the action list with
// its image list, the tool bars and a status line.
#include "Placement.h"

#include <QMainWindow>
#include <QSet>

class QLabel;

namespace vcl {
class Action;
class ActionList;
class ImageList;
class MenuItem;
class OpenDialog;
class ToolBar;
} // namespace vcl

namespace host {

class Ide;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(Ide& ide);
    ~MainWindow() override;

    vcl::ActionList* actionList() const { return m_actions; }
    vcl::ImageList* imageList() const { return m_images; }
    vcl::OpenDialog* openFileDialog() const { return m_openDialog; }
    void showStatus(const QString& text);

    // The File menu's commands, also used by scripts.
    void fileOpen();
    void openProject();
    void fileSave();
    void fileSaveAs();
    void saveProjectAs();
    void fileClose();
    void addToProject();
    void removeFromProject();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    vcl::Action* action(const QString& name, const QString& caption, const QString& category, int image,
                        std::function<void()> run, const QKeySequence& shortcut = {});
    vcl::MenuItem* menu(const QString& name, const QString& caption);
    vcl::MenuItem* item(vcl::MenuItem* parent, const QString& name, vcl::Action* action);
    void separator(vcl::MenuItem* parent, const QString& name);
    void buildImages();
    void buildMenus();
    void buildToolBars();
    // The action "View<bar>Command" that shows and hides the tool bar "<bar>ToolBar".
    vcl::Action* toolBarToggle(const QString& bar, const QString& caption);
    // Every tool bar's toggle in the action list, add-ins' included.
    QList<vcl::Action*> toolBarToggles() const;
    // Fills a menu with one entry per toggle, named prefix + bar + "Item".
    void listToolBarToggles(vcl::MenuItem* list, const QString& prefix);
    void updateTitle();
    void restorePlacement();
    // Puts tool bars made since the last call (an add-in's) where they were
    // saved, by name.
    void placeNewToolBars();
    void savePlacement();
    bool reportErrors(const std::function<void()>& run);

    Ide& m_ide;
    vcl::ActionList* m_actions;
    vcl::ImageList* m_images;
    vcl::OpenDialog* m_openDialog;
    vcl::OpenDialog* m_openProjectDialog;
    QLabel* m_statusText;
    SavedToolBars m_savedToolBars;
    QSet<QString> m_placedToolBars;
    bool m_placingPending = false;
};

} // namespace host
