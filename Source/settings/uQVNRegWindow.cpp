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
const QString ColumnWidthValue = QStringLiteral("ColumnWidth");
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

int TRegWindow::GetSavePass() const { return ReadInteger(QStringLiteral("SavePass"), 1); }
void TRegWindow::SetSavePass(int Value) { WriteInteger(QStringLiteral("SavePass"), Value); }
int TRegWindow::GetShowOnlyWithShift() const { return ReadInteger(QStringLiteral("ShowOnlyWithShift"), 0); }
void TRegWindow::SetShowOnlyWithShift(int Value) { WriteInteger(QStringLiteral("ShowOnlyWithShift"), Value); }
int TRegWindow::GetColumnWidth(int Index, int Current) const { return ReadInteger(ColumnWidthValue + QString::number(Index), Current); }
void TRegWindow::SetColumnWidth(int Index, int Width) { WriteInteger(ColumnWidthValue + QString::number(Index), Width); }
int TRegWindow::GetFileListWidth(int Current) const { return ReadInteger(QStringLiteral("FileListWidth"), Current); }
void TRegWindow::SetFileListWidth(int Width) { WriteInteger(QStringLiteral("FileListWidth"), Width); }
int TRegWindow::GetListsHeight(int Current) const { return ReadInteger(QStringLiteral("ListsHeight"), Current); }
void TRegWindow::SetListsHeight(int Height) { WriteInteger(QStringLiteral("ListsHeight"), Height); }
int TRegWindow::GetProjectsWidth(int Current) const { return ReadInteger(QStringLiteral("ProjectsWidth"), Current); }
void TRegWindow::SetProjectsWidth(int Width) { WriteInteger(QStringLiteral("ProjectsWidth"), Width); }
int TRegWindow::GetShowDeleted() const { return ReadInteger(QStringLiteral("ShowDeleted"), 1); }
void TRegWindow::SetShowDeleted(int Value) { WriteInteger(QStringLiteral("ShowDeleted"), Value); }
int TRegWindow::GetFilesWidth(int Current) const { return ReadInteger(QStringLiteral("FilesWidth"), Current); }
void TRegWindow::SetFilesWidth(int Width) { WriteInteger(QStringLiteral("FilesWidth"), Width); }
int TRegWindow::GetLabelsOnly() const { return ReadInteger(QStringLiteral("LabelsOnly"), 0); }
void TRegWindow::SetLabelsOnly(int Value) { WriteInteger(QStringLiteral("LabelsOnly"), Value); }
QString TRegWindow::GetOpenedProjects() const { return Registry().ReadString(QStringLiteral("OpenedProjects")); }
void TRegWindow::SetOpenedProjects(const QString& Value) { Registry().WriteString(QStringLiteral("OpenedProjects"), Value); }
