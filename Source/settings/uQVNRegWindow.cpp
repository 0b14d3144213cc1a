// TRegWindow: form placements and per-form values.
#include "uQVNRegistry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace {
const QString StateValue = QStringLiteral("State");
const QString WidthValue = QStringLiteral("Width");
const QString HeightValue = QStringLiteral("Height");
const QString TopValue = QStringLiteral("Top");
const QString LeftValue = QStringLiteral("Left");

// Per-form values. Sizes default to the form's current one, so only their
// names are fixed here.
struct FormSettings {
    TRegSetting<int> SavePass{QStringLiteral("SavePass"), 1};
    TRegSetting<int> ShowOnlyWithShift{QStringLiteral("ShowOnlyWithShift"), 0};
    TRegSetting<int> ShowDeleted{QStringLiteral("ShowDeleted"), 1};
    TRegSetting<int> LabelsOnly{QStringLiteral("LabelsOnly"), 0};
    TRegSetting<QString> OpenedProjects{QStringLiteral("OpenedProjects"), QString()};
    QString ColumnWidth = QStringLiteral("ColumnWidth"); // + the column's index
    QString FileListWidth = QStringLiteral("FileListWidth");
    QString ListsHeight = QStringLiteral("ListsHeight");
    QString ProjectsWidth = QStringLiteral("ProjectsWidth");
    QString FilesWidth = QStringLiteral("FilesWidth");
};
const FormSettings& FormValues() { static const FormSettings table; return table; }
} // namespace

TRegWindow::TRegWindow(const QString& FormName)
    : TReg(QStringLiteral("Window"))
{
    SetFormName(FormName);
}

void TRegWindow::SetFormName(const QString& FormName)
{
    Registry().SetSubKey(FormName);
}

QString TRegWindow::FormClassName(const QWidget* Form)
{
    const QString vclName = Form->property("vclClassName").toString();
    return vclName.isEmpty() ? QString::fromLatin1(Form->metaObject()->className()) : vclName;
}

bool TRegWindow::IsSizeable(const QWidget* Form)
{
    return !Form->windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint)
        && Form->minimumSize() != Form->maximumSize();
}

void TRegWindow::CenterOnScreen(QWidget* Form)
{
    QScreen* screen = Form->screen() ? Form->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize size = Form->frameGeometry().size();
    Form->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

void TRegWindow::RestoreForm(QWidget* Form)
{
    SetFormName(FormClassName(Form));
    if (!IsSizeable(Form))
        return;
    if (!Registry().ValueExists(StateValue)) {
        CenterOnScreen(Form);
        return;
    }
    switch (ReadInteger(StateValue, wsNormal)) {
    case wsMaximized:
        Form->setWindowState(Qt::WindowMaximized);
        return;
    case wsMinimized:
        Form->setWindowState(Qt::WindowMinimized);
        return;
    default:
        break;
    }
    Form->setWindowState(Qt::WindowNoState);
    Form->resize(ReadInteger(WidthValue, Form->width()), ReadInteger(HeightValue, Form->height()));
    if (Form->windowFlags().testFlag(Qt::WindowMinimizeButtonHint))
        Form->move(std::max(0, ReadInteger(LeftValue, Form->x())), std::max(0, ReadInteger(TopValue, Form->y())));
    else
        CenterOnScreen(Form);
}

void TRegWindow::SaveForm(QWidget* Form)
{
    SetFormName(FormClassName(Form));
    const Qt::WindowStates state = Form->windowState();
    const int stored = state.testFlag(Qt::WindowMinimized) ? wsMinimized
        : state.testFlag(Qt::WindowMaximized)               ? wsMaximized
                                                            : wsNormal;
    WriteInteger(StateValue, stored);
    if (stored != wsNormal)
        return;
    WriteInteger(WidthValue, Form->width());
    WriteInteger(HeightValue, Form->height());
    WriteInteger(TopValue, Form->y());
    WriteInteger(LeftValue, Form->x());
}

int TRegWindow::GetSavePass() const { return Registry().Read(FormValues().SavePass); }
void TRegWindow::SetSavePass(int Value) { Registry().Write(FormValues().SavePass, Value); }
int TRegWindow::GetShowOnlyWithShift() const { return Registry().Read(FormValues().ShowOnlyWithShift); }
void TRegWindow::SetShowOnlyWithShift(int Value) { Registry().Write(FormValues().ShowOnlyWithShift, Value); }
int TRegWindow::GetColumnWidth(int Index, int Current) const { return ReadInteger(FormValues().ColumnWidth + QString::number(Index), Current); }
void TRegWindow::SetColumnWidth(int Index, int Width) { WriteInteger(FormValues().ColumnWidth + QString::number(Index), Width); }
int TRegWindow::GetFileListWidth(int Current) const { return ReadInteger(FormValues().FileListWidth, Current); }
void TRegWindow::SetFileListWidth(int Width) { WriteInteger(FormValues().FileListWidth, Width); }
int TRegWindow::GetListsHeight(int Current) const { return ReadInteger(FormValues().ListsHeight, Current); }
void TRegWindow::SetListsHeight(int Height) { WriteInteger(FormValues().ListsHeight, Height); }
int TRegWindow::GetProjectsWidth(int Current) const { return ReadInteger(FormValues().ProjectsWidth, Current); }
void TRegWindow::SetProjectsWidth(int Width) { WriteInteger(FormValues().ProjectsWidth, Width); }
int TRegWindow::GetShowDeleted() const { return Registry().Read(FormValues().ShowDeleted); }
void TRegWindow::SetShowDeleted(int Value) { Registry().Write(FormValues().ShowDeleted, Value); }
int TRegWindow::GetFilesWidth(int Current) const { return ReadInteger(FormValues().FilesWidth, Current); }
void TRegWindow::SetFilesWidth(int Width) { WriteInteger(FormValues().FilesWidth, Width); }
int TRegWindow::GetLabelsOnly() const { return Registry().Read(FormValues().LabelsOnly); }
void TRegWindow::SetLabelsOnly(int Value) { Registry().Write(FormValues().LabelsOnly, Value); }
QString TRegWindow::GetOpenedProjects() const { return Registry().Read(FormValues().OpenedProjects); }
void TRegWindow::SetOpenedProjects(const QString& Value) { Registry().Write(FormValues().OpenedProjects, Value); }
