#include "Prompts.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QHash>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>

namespace vcl {

MsgDlgButtons::MsgDlgButtons(std::initializer_list<MsgDlgBtn> buttons)
{
    for (MsgDlgBtn b : buttons)
        add(b);
}

MsgDlgButtons& MsgDlgButtons::add(MsgDlgBtn button)
{
    m_bits |= 1u << button;
    return *this;
}

QList<MsgDlgBtn> MsgDlgButtons::list() const
{
    QList<MsgDlgBtn> result;
    for (int b = mbYes; b <= mbHelp; ++b)
        if (has(MsgDlgBtn(b)))
            result << MsgDlgBtn(b);
    return result;
}

int modalResultOf(MsgDlgBtn button)
{
    switch (button) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    case mbAll: return mrAll;
    case mbNoToAll: return mrNoToAll;
    case mbYesToAll: return mrYesToAll;
    case mbHelp: return mrNone;
    }
    return mrNone;
}

QString promptKindName(PromptKind kind)
{
    switch (kind) {
    case PromptKind::MessageBox: return QStringLiteral("message box");
    case PromptKind::MessageDialog: return QStringLiteral("message dialog");
    case PromptKind::InputBox: return QStringLiteral("input box");
    case PromptKind::OpenFile: return QStringLiteral("open file dialog");
    case PromptKind::SaveFile: return QStringLiteral("save file dialog");
    case PromptKind::BrowseFolder: return QStringLiteral("folder browser");
    case PromptKind::ChooseColor: return QStringLiteral("colour dialog");
    case PromptKind::ModalForm: return QStringLiteral("modal form");
    }
    return {};
}

Prompts::~Prompts() = default;

namespace {

std::shared_ptr<Prompts>& installed()
{
    static std::shared_ptr<Prompts> current;
    return current;
}

Prompts& qtPrompts()
{
    static QtPrompts instance;
    return instance;
}

} // namespace

Prompts& prompts()
{
    auto& current = installed();
    return current ? *current : qtPrompts();
}

std::shared_ptr<Prompts> setPrompts(std::shared_ptr<Prompts> implementation)
{
    std::swap(installed(), implementation);
    return implementation;
}

ScopedPrompts::ScopedPrompts(std::shared_ptr<Prompts> implementation)
    : m_previous(setPrompts(std::move(implementation)))
{
}

ScopedPrompts::~ScopedPrompts() { setPrompts(std::move(m_previous)); }

QString displayText(const QString& text)
{
    QString result = text;
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

QString qtFileFilter(const QString& vclFilter)
{
    const QStringList parts = vclFilter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns.simplified());
    }
    return filters.join(QStringLiteral(";;"));
}

// ---------------------------------------------------------------- Qt dialogs

namespace {

QWidget* owner() { return QApplication::activeWindow(); }

QMessageBox::Icon iconOf(unsigned flags)
{
    switch (flags & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

QMessageBox::Icon iconOf(MsgDlgType type)
{
    switch (type) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    case mtCustom: return QMessageBox::NoIcon;
    }
    return QMessageBox::NoIcon;
}

QString captionOf(MsgDlgType type)
{
    switch (type) {
    case mtWarning: return QStringLiteral("Warning");
    case mtError: return QStringLiteral("Error");
    case mtInformation: return QStringLiteral("Information");
    case mtConfirmation: return QStringLiteral("Confirm");
    case mtCustom: return QApplication::applicationDisplayName();
    }
    return {};
}

struct ButtonSpec {
    QString text;
    QMessageBox::ButtonRole role;
    int result;
};

// A box whose buttons give fixed results; Help calls back and keeps the box open.
class ResultBox {
public:
    ResultBox(const QString& text, const QString& caption, QMessageBox::Icon icon)
        : m_box(icon, caption, displayText(text), QMessageBox::NoButton, owner())
    {
    }

    QPushButton* add(const ButtonSpec& spec)
    {
        QPushButton* button = m_box.addButton(spec.text, spec.role);
        m_results.insert(button, spec.result);
        return button;
    }

    void addHelp(int helpContext, const HelpCallback& onHelp)
    {
        QPushButton* help = m_box.addButton(QStringLiteral("&Help"), QMessageBox::HelpRole);
        // The box closes on every button it knows of; Help must not close it.
        QObject::disconnect(help, &QAbstractButton::clicked, nullptr, nullptr);
        QObject::connect(help, &QAbstractButton::clicked, &m_box, [helpContext, onHelp] {
            if (onHelp)
                onHelp(helpContext);
        });
    }

    int exec(QPushButton* defaultButton, QPushButton* escapeButton, int closedResult)
    {
        if (defaultButton)
            m_box.setDefaultButton(defaultButton);
        if (escapeButton)
            m_box.setEscapeButton(escapeButton);
        m_box.exec();
        return m_results.value(m_box.clickedButton(), closedResult);
    }

    void setRightToLeft() { m_box.setLayoutDirection(Qt::RightToLeft); }

private:
    QMessageBox m_box;
    QHash<QAbstractButton*, int> m_results;
};

QList<ButtonSpec> messageBoxButtons(unsigned flags)
{
    const ButtonSpec ok{QStringLiteral("OK"), QMessageBox::AcceptRole, IDOK};
    const ButtonSpec cancel{QStringLiteral("Cancel"), QMessageBox::RejectRole, IDCANCEL};
    const ButtonSpec abort{QStringLiteral("&Abort"), QMessageBox::RejectRole, IDABORT};
    const ButtonSpec retry{QStringLiteral("&Retry"), QMessageBox::AcceptRole, IDRETRY};
    const ButtonSpec ignore{QStringLiteral("&Ignore"), QMessageBox::AcceptRole, IDIGNORE};
    const ButtonSpec yes{QStringLiteral("&Yes"), QMessageBox::YesRole, IDYES};
    const ButtonSpec no{QStringLiteral("&No"), QMessageBox::NoRole, IDNO};
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {ok, cancel};
    case MB_ABORTRETRYIGNORE: return {abort, retry, ignore};
    case MB_YESNOCANCEL: return {yes, no, cancel};
    case MB_YESNO: return {yes, no};
    case MB_RETRYCANCEL: return {retry, cancel};
    default: return {ok};
    }
}

ButtonSpec dialogButton(MsgDlgBtn button)
{
    switch (button) {
    case mbYes: return {QStringLiteral("&Yes"), QMessageBox::YesRole, mrYes};
    case mbNo: return {QStringLiteral("&No"), QMessageBox::NoRole, mrNo};
    case mbOK: return {QStringLiteral("OK"), QMessageBox::AcceptRole, mrOk};
    case mbCancel: return {QStringLiteral("Cancel"), QMessageBox::RejectRole, mrCancel};
    case mbAbort: return {QStringLiteral("&Abort"), QMessageBox::RejectRole, mrAbort};
    case mbRetry: return {QStringLiteral("&Retry"), QMessageBox::AcceptRole, mrRetry};
    case mbIgnore: return {QStringLiteral("&Ignore"), QMessageBox::AcceptRole, mrIgnore};
    case mbAll: return {QStringLiteral("&All"), QMessageBox::AcceptRole, mrAll};
    case mbNoToAll: return {QStringLiteral("N&o to All"), QMessageBox::NoRole, mrNoToAll};
    case mbYesToAll: return {QStringLiteral("Yes to &All"), QMessageBox::YesRole, mrYesToAll};
    case mbHelp: break;
    }
    return {};
}

QFileDialog::Options fileDialogOptions() { return QFileDialog::DontUseNativeDialog; }

void prepare(QFileDialog& dialog, const FileDialogOptions& options)
{
    dialog.setOptions(fileDialogOptions());
    const QString filter = qtFileFilter(options.filter);
    if (!filter.isEmpty()) {
        const QStringList filters = filter.split(QStringLiteral(";;"));
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.value(options.filterIndex - 1, filters.first()));
    }
    if (!options.initialFolder.isEmpty())
        dialog.setDirectory(options.initialFolder);
    if (!options.fileName.isEmpty())
        dialog.selectFile(options.fileName);
    if (!options.defaultExt.isEmpty())
        dialog.setDefaultSuffix(options.defaultExt);
}

} // namespace

int QtPrompts::messageBox(const QString& text, const QString& caption, unsigned flags, int helpContext,
                          const HelpCallback& onHelp)
{
    ResultBox box(text, caption, iconOf(flags));
    const QList<ButtonSpec> specs = messageBoxButtons(flags);
    QList<QPushButton*> buttons;
    for (const ButtonSpec& spec : specs)
        buttons << box.add(spec);
    if ((flags & MB_HELP) || helpContext != 0)
        box.addHelp(helpContext, onHelp);
    if (flags & MB_RTLREADING)
        box.setRightToLeft();
    const int defaultIndex = int((flags & MB_DEFMASK) >> 8);
    // Escape (or closing the box) is Cancel, or the only button, as on Windows.
    int escapeIndex = specs.size() == 1 ? 0 : -1;
    for (int i = 0; i < specs.size(); ++i)
        if (specs[i].result == IDCANCEL)
            escapeIndex = i;
    return box.exec(buttons.value(defaultIndex, buttons.first()), buttons.value(escapeIndex, nullptr),
                    escapeIndex >= 0 ? specs[escapeIndex].result : IDCANCEL);
}

int QtPrompts::messageDialog(const QString& text, MsgDlgType type, MsgDlgButtons buttons,
                             std::optional<MsgDlgBtn> defaultButton, int helpContext, const HelpCallback& onHelp)
{
    ResultBox box(text, captionOf(type), iconOf(type));
    QPushButton* defaultPush = nullptr;
    QPushButton* escape = nullptr;
    int escapeResult = mrCancel;
    QPushButton* first = nullptr;
    const MsgDlgBtn implicitDefault = buttons.has(mbOK) ? mbOK : mbYes;
    for (MsgDlgBtn b : buttons.list()) {
        if (b == mbHelp) {
            box.addHelp(helpContext, onHelp);
            continue;
        }
        QPushButton* push = box.add(dialogButton(b));
        if (!first)
            first = push;
        if (b == defaultButton.value_or(implicitDefault))
            defaultPush = push;
        if (b == mbCancel || (b == mbNo && !buttons.has(mbCancel))) {
            escape = push;
            escapeResult = modalResultOf(b);
        }
    }
    if (!first)
        first = box.add(dialogButton(mbOK));
    return box.exec(defaultPush ? defaultPush : first, escape, escapeResult);
}

bool QtPrompts::inputBox(const QString& caption, const QString& prompt, const QString& defaultValue, QString& value)
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(owner(), caption, displayText(prompt), QLineEdit::Normal, defaultValue, &ok);
    if (ok)
        value = text;
    return ok;
}

QStringList QtPrompts::openFileDialog(const FileDialogOptions& options)
{
    QFileDialog dialog(owner(), options.title);
    prepare(dialog, options);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(options.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

QStringList QtPrompts::saveFileDialog(const FileDialogOptions& options)
{
    QFileDialog dialog(owner(), options.title);
    prepare(dialog, options);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

QString QtPrompts::browseFolder(const QString& caption, const QString& root, const QString& initial)
{
    QFileDialog dialog(owner(), caption);
    dialog.setOptions(fileDialogOptions() | QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    const QString top = root.isEmpty() ? QString() : QDir::cleanPath(root);
    auto insideRoot = [top](const QString& folder) {
        const QString path = QDir::cleanPath(folder);
        return top.isEmpty() || top == QStringLiteral("/") || path == top || path.startsWith(top + QLatin1Char('/'));
    };
    dialog.setDirectory(!initial.isEmpty() && insideRoot(initial) ? initial : (top.isEmpty() ? initial : top));
    if (!top.isEmpty()) {
        // The browser stays below its root, as the shell's folder browser does.
        dialog.setSidebarUrls({QUrl::fromLocalFile(top)});
        QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog, [&dialog, top, insideRoot](const QString& folder) {
            if (!insideRoot(folder))
                dialog.setDirectory(top);
        });
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() || !insideRoot(chosen.first()) ? QString() : chosen.first();
}

std::optional<unsigned> QtPrompts::chooseColor(unsigned initial)
{
    const QColor start(int(initial & 0xFF), int((initial >> 8) & 0xFF), int((initial >> 16) & 0xFF));
    const QColor chosen = QColorDialog::getColor(start, owner(), QString(), QColorDialog::DontUseNativeDialog);
    if (!chosen.isValid())
        return std::nullopt;
    return unsigned(chosen.red()) | (unsigned(chosen.green()) << 8) | (unsigned(chosen.blue()) << 16);
}

// ---------------------------------------------------------------- scripted

ScriptedPrompts& ScriptedPrompts::expect(Expectation expectation)
{
    m_queue.push_back(std::move(expectation));
    return *this;
}

ScriptedPrompts& ScriptedPrompts::expectMessageBox(const QString& pattern, int id, bool pressHelp)
{
    return expect({PromptKind::MessageBox, pattern, Answer{id, {}, {}, {}, pressHelp}, {}});
}

ScriptedPrompts& ScriptedPrompts::expectMessageDialog(const QString& pattern, int modalResult)
{
    return expect({PromptKind::MessageDialog, pattern, Answer{modalResult, {}, {}, {}, false}, {}});
}

ScriptedPrompts& ScriptedPrompts::expectInputBox(const QString& pattern, std::optional<QString> value)
{
    return expect({PromptKind::InputBox, pattern,
                   Answer{value ? mrOk : mrCancel, value.value_or(QString()), {}, {}, false}, {}});
}

ScriptedPrompts& ScriptedPrompts::expectOpenFile(const QString& pattern, QStringList files)
{
    return expect({PromptKind::OpenFile, pattern, Answer{0, {}, std::move(files), {}, false}, {}});
}

ScriptedPrompts& ScriptedPrompts::expectSaveFile(const QString& pattern, QStringList files)
{
    return expect({PromptKind::SaveFile, pattern, Answer{0, {}, std::move(files), {}, false}, {}});
}

ScriptedPrompts& ScriptedPrompts::expectBrowseFolder(const QString& pattern, QString folder)
{
    return expect({PromptKind::BrowseFolder, pattern, Answer{0, std::move(folder), {}, {}, false}, {}});
}

ScriptedPrompts& ScriptedPrompts::expectChooseColor(std::optional<unsigned> color)
{
    return expect({PromptKind::ChooseColor, QString(), Answer{0, {}, {}, color, false}, {}});
}

ScriptedPrompts& ScriptedPrompts::expectForm(const QString& pattern, std::function<int(QDialog* form)> work)
{
    return expect({PromptKind::ModalForm, pattern, {}, {}, [work = std::move(work)](const ShownPrompt& prompt) {
                       return Answer{work(prompt.form), {}, {}, {}, false};
                   }});
}

ScriptedPrompts& ScriptedPrompts::expectAny(const QString& pattern, Respond respond)
{
    return expect({std::nullopt, pattern, {}, {}, std::move(respond)});
}

std::function<int(QDialog* form)> ScriptedPrompts::modalHandler()
{
    return [this](QDialog* form) {
        try {
            return showForm(form);
        } catch (const UnexpectedPrompt&) {
            return mrCancel;
        }
    };
}

QStringList ScriptedPrompts::shown() const
{
    QStringList texts;
    for (const ShownPrompt& p : m_shown)
        texts << p.text;
    return texts;
}

QStringList ScriptedPrompts::pending() const
{
    QStringList result;
    for (const Expectation& e : m_queue)
        result << QStringLiteral("%1 matching \"%2\"").arg(e.kind ? promptKindName(*e.kind) : QStringLiteral("any prompt"), e.pattern);
    return result;
}

ScriptedPrompts::Answer ScriptedPrompts::answer(ShownPrompt prompt, const HelpCallback& onHelp)
{
    m_shown << prompt;
    // Every failure starts "unanswered prompt: TEXT", so a script's or test's
    // report names the prompt first.
    const QString unanswered = QStringLiteral("unanswered prompt: %1 (%2; ").arg(prompt.text, promptKindName(prompt.kind));
    QString failure;
    if (m_queue.empty()) {
        failure = unanswered + QStringLiteral("nothing was expected)");
    } else {
        const Expectation& next = m_queue.front();
        const QRegularExpression pattern(next.pattern);
        const QString expected = QStringLiteral("%1 matching \"%2\"")
                                     .arg(next.kind ? promptKindName(*next.kind) : QStringLiteral("any prompt"), next.pattern);
        if (next.kind && *next.kind != prompt.kind)
            failure = unanswered + QStringLiteral("expected a %1)").arg(expected);
        else if (!pattern.isValid())
            failure = QStringLiteral("bad pattern \"%1\" (%2) for %3: \"%4\"")
                          .arg(next.pattern, pattern.errorString(), promptKindName(prompt.kind), prompt.text);
        else if (!pattern.match(prompt.text).hasMatch())
            failure = unanswered + QStringLiteral("the next answer is for a %1)").arg(expected);
    }
    if (!failure.isEmpty()) {
        m_failures << failure;
        throw UnexpectedPrompt(failure.toStdString());
    }
    Expectation next = std::move(m_queue.front());
    m_queue.pop_front();
    if (next.whileShown)
        next.whileShown(prompt);
    if (next.answer.pressHelp && onHelp)
        onHelp(prompt.helpContext);
    return next.respond ? next.respond(prompt) : next.answer;
}

int ScriptedPrompts::messageBox(const QString& text, const QString& caption, unsigned flags, int helpContext,
                                const HelpCallback& onHelp)
{
    ShownPrompt p;
    p.kind = PromptKind::MessageBox;
    p.text = text;
    p.caption = caption;
    p.flags = flags;
    p.helpContext = helpContext;
    p.hasHelp = (flags & MB_HELP) || helpContext != 0;
    return answer(p, onHelp).result;
}

int ScriptedPrompts::messageDialog(const QString& text, MsgDlgType type, MsgDlgButtons buttons,
                                   std::optional<MsgDlgBtn> defaultButton, int helpContext,
                                   const HelpCallback& onHelp)
{
    ShownPrompt p;
    p.kind = PromptKind::MessageDialog;
    p.text = text;
    p.type = type;
    p.buttons = buttons;
    p.defaultButton = defaultButton;
    p.helpContext = helpContext;
    p.hasHelp = buttons.has(mbHelp);
    return answer(p, onHelp).result;
}

bool ScriptedPrompts::inputBox(const QString& caption, const QString& prompt, const QString& defaultValue,
                               QString& value)
{
    ShownPrompt p;
    p.kind = PromptKind::InputBox;
    p.text = prompt;
    p.caption = caption;
    p.defaultValue = defaultValue;
    const Answer a = answer(p);
    if (a.result != mrOk)
        return false;
    value = a.text;
    return true;
}

QStringList ScriptedPrompts::openFileDialog(const FileDialogOptions& options)
{
    ShownPrompt p;
    p.kind = PromptKind::OpenFile;
    p.text = options.title;
    p.file = options;
    return answer(p).files;
}

QStringList ScriptedPrompts::saveFileDialog(const FileDialogOptions& options)
{
    ShownPrompt p;
    p.kind = PromptKind::SaveFile;
    p.text = options.title;
    p.file = options;
    return answer(p).files;
}

QString ScriptedPrompts::browseFolder(const QString& caption, const QString& root, const QString& initial)
{
    ShownPrompt p;
    p.kind = PromptKind::BrowseFolder;
    p.text = caption;
    p.root = root;
    p.initial = initial;
    return answer(p).text;
}

std::optional<unsigned> ScriptedPrompts::chooseColor(unsigned initial)
{
    ShownPrompt p;
    p.kind = PromptKind::ChooseColor;
    p.text = QStringLiteral("Color");
    p.color = initial;
    return answer(p).color;
}

int ScriptedPrompts::showForm(QDialog* form)
{
    ShownPrompt p;
    p.kind = PromptKind::ModalForm;
    p.text = form->windowTitle().isEmpty() ? form->objectName() : form->windowTitle();
    p.form = form;
    return answer(p).result;
}

} // namespace vcl
