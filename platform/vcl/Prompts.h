#pragma once
// The prompts seam: every message box, question, input box, file dialog,
// folder browser and colour dialog goes through vcl::prompts(). The Qt
// implementation shows real dialogs; ScriptedPrompts (the test hook at the end)
// answers from a queue a test or a host script fills, so no test ever waits
// for a person.
#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>

class QDialog;

namespace vcl {

// Windows message box styles (buttons, icon, default button, options).
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_RETRYCANCEL = 0x5;
constexpr unsigned MB_TYPEMASK = 0xF;
constexpr unsigned MB_ICONHAND = 0x10;
constexpr unsigned MB_ICONERROR = MB_ICONHAND;
constexpr unsigned MB_ICONSTOP = MB_ICONHAND;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONEXCLAMATION = 0x30;
constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr unsigned MB_ICONASTERISK = 0x40;
constexpr unsigned MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr unsigned MB_ICONMASK = 0xF0;
constexpr unsigned MB_DEFBUTTON1 = 0x0;
constexpr unsigned MB_DEFBUTTON2 = 0x100;
constexpr unsigned MB_DEFBUTTON3 = 0x200;
constexpr unsigned MB_DEFMASK = 0xF00;
constexpr unsigned MB_HELP = 0x4000;
constexpr unsigned MB_SETFOREGROUND = 0x10000;
constexpr unsigned MB_RTLREADING = 0x100000;

// Message box results.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDHELP = 9;

// Modal results of forms and message dialogs.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrAbort = 3;
constexpr int mrRetry = 4;
constexpr int mrIgnore = 5;
constexpr int mrYes = 6;
constexpr int mrNo = 7;
constexpr int mrAll = 8;
constexpr int mrNoToAll = 9;
constexpr int mrYesToAll = 10;

enum MsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons of a message dialog, shown in this order.
enum MsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };

class MsgDlgButtons {
public:
    MsgDlgButtons() = default;
    MsgDlgButtons(std::initializer_list<MsgDlgBtn> buttons);
    bool has(MsgDlgBtn button) const { return m_bits & (1u << button); }
    MsgDlgButtons& add(MsgDlgBtn button);
    QList<MsgDlgBtn> list() const; // in display order
    bool operator==(const MsgDlgButtons&) const = default;

private:
    unsigned m_bits = 0;
};

// The modal result a message dialog button gives (mbHelp: mrNone).
int modalResultOf(MsgDlgBtn button);

// The kinds of prompt (ModalForm: a form shown through the modal runner, for ScriptedPrompts).
enum class PromptKind { MessageBox, MessageDialog, InputBox, OpenFile, SaveFile, BrowseFolder, ChooseColor, ModalForm };
QString promptKindName(PromptKind kind);

// Called with the help context when the user presses Help; the box stays open.
using HelpCallback = std::function<void(int helpContext)>;

struct FileDialogOptions {
    QString title;
    QString filter;        // VCL form: "Desc|*.a;*.b|Desc2|*.c"
    int filterIndex = 1;   // 1-based, as the VCL counts
    QString initialFolder;
    QString fileName;      // proposed name
    QString defaultExt;    // without the dot; added when the user types none
    bool multiSelect = false;
};

class Prompts {
public:
    virtual ~Prompts();

    // A Windows-style message box: buttons, icon and default button from flags;
    // a Help button when flags has MB_HELP or helpContext is not 0. Returns ID*.
    virtual int messageBox(const QString& text, const QString& caption, unsigned flags,
                           int helpContext = 0, const HelpCallback& onHelp = {}) = 0;
    // A message dialog with the given buttons. Without a default button the
    // first of OK, Yes is the default (else the first button). Returns mr*.
    virtual int messageDialog(const QString& text, MsgDlgType type, MsgDlgButtons buttons,
                              std::optional<MsgDlgBtn> defaultButton = std::nullopt, int helpContext = 0,
                              const HelpCallback& onHelp = {}) = 0;
    // True with value set when the user pressed OK.
    virtual bool inputBox(const QString& caption, const QString& prompt, const QString& defaultValue,
                          QString& value) = 0;
    // The chosen files; empty when cancelled.
    virtual QStringList openFileDialog(const FileDialogOptions& options) = 0;
    virtual QStringList saveFileDialog(const FileDialogOptions& options) = 0;
    // The chosen folder; empty when cancelled.
    virtual QString browseFolder(const QString& caption, const QString& root, const QString& initial) = 0;
    // Colours are Windows colour values (0x00BBGGRR); none when cancelled.
    virtual std::optional<unsigned> chooseColor(unsigned initial) = 0;
};

// The installed implementation (the Qt one unless replaced).
Prompts& prompts();
// Installs an implementation (null: the Qt one again); returns the previous one.
std::shared_ptr<Prompts> setPrompts(std::shared_ptr<Prompts> implementation);

// Installs an implementation for the life of the guard, then puts the previous one back.
class ScopedPrompts {
public:
    explicit ScopedPrompts(std::shared_ptr<Prompts> implementation);
    ~ScopedPrompts();
    ScopedPrompts(const ScopedPrompts&) = delete;
    ScopedPrompts& operator=(const ScopedPrompts&) = delete;

private:
    std::shared_ptr<Prompts> m_previous;
};

// Real dialogs over Qt Widgets, owned by the active window.
class QtPrompts : public Prompts {
public:
    int messageBox(const QString& text, const QString& caption, unsigned flags, int helpContext,
                   const HelpCallback& onHelp) override;
    int messageDialog(const QString& text, MsgDlgType type, MsgDlgButtons buttons,
                      std::optional<MsgDlgBtn> defaultButton, int helpContext, const HelpCallback& onHelp) override;
    bool inputBox(const QString& caption, const QString& prompt, const QString& defaultValue,
                  QString& value) override;
    QStringList openFileDialog(const FileDialogOptions& options) override;
    QStringList saveFileDialog(const FileDialogOptions& options) override;
    QString browseFolder(const QString& caption, const QString& root, const QString& initial) override;
    std::optional<unsigned> chooseColor(unsigned initial) override;
};

// Message text with lone carriage returns (and CR LF) turned into line feeds.
QString displayText(const QString& text);
// "Desc|*.a;*.b|Desc2|*.c" -> "Desc (*.a *.b);;Desc2 (*.c)".
QString qtFileFilter(const QString& vclFilter);

// ---------------------------------------------------------------- test hook: scripted answers
// Tests and the host's scripts answer prompts and modal forms through
// ScriptedPrompts; nothing else installs it.

// Thrown by ScriptedPrompts on a prompt nobody answered, so the code under
// test stops there.
class UnexpectedPrompt : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One prompt as the code under test showed it.
struct ShownPrompt {
    PromptKind kind = PromptKind::MessageBox;
    QString text;        // message, input prompt, dialog title ("Color" for the colour dialog), form caption
    QString caption;
    unsigned flags = 0;  // message boxes
    int helpContext = 0;
    bool hasHelp = false; // a Help button was offered
    MsgDlgType type = mtCustom;
    MsgDlgButtons buttons;
    std::optional<MsgDlgBtn> defaultButton;
    QString defaultValue; // input boxes
    FileDialogOptions file;
    QString root;         // folder browser
    QString initial;      // folder browser
    unsigned color = 0;   // colour dialog: the initial colour
    QDialog* form = nullptr; // modal forms: the form, shown
};

// Answers prompts from a queue of expectations. Each prompt takes the next
// expectation, checks its kind and that its pattern matches the prompt's text
// (a regular expression found anywhere in it), and gives its answer. A prompt
// that does not fit fails: it is recorded and UnexpectedPrompt is thrown.
class ScriptedPrompts : public Prompts {
public:
    struct Answer {
        int result = 0;                // ID*, mr* (message dialogs, forms); input box: mrOk or mrCancel
        QString text;                  // input box value, chosen folder
        QStringList files;             // file dialogs
        std::optional<unsigned> color; // colour dialog
        bool pressHelp = false;        // press Help (calls the help callback) before answering
    };
    using Respond = std::function<Answer(const ShownPrompt&)>;
    struct Expectation {
        std::optional<PromptKind> kind; // none: a prompt of any kind
        QString pattern;
        Answer answer;
        std::function<void(const ShownPrompt&)> whileShown; // runs while the prompt is "up"
        Respond respond = {}; // when set, gives the answer from the prompt as it came
    };

    ScriptedPrompts& expect(Expectation expectation);
    ScriptedPrompts& expectMessageBox(const QString& pattern, int id, bool pressHelp = false);
    ScriptedPrompts& expectMessageDialog(const QString& pattern, int modalResult);
    // No value: the user cancels.
    ScriptedPrompts& expectInputBox(const QString& pattern, std::optional<QString> value);
    ScriptedPrompts& expectOpenFile(const QString& pattern, QStringList files);
    ScriptedPrompts& expectSaveFile(const QString& pattern, QStringList files);
    ScriptedPrompts& expectBrowseFolder(const QString& pattern, QString folder);
    ScriptedPrompts& expectChooseColor(std::optional<unsigned> color);
    // A modal form whose caption (its name when it has none) matches: work
    // gets the form, shown, and returns its modal result.
    ScriptedPrompts& expectForm(const QString& pattern, std::function<int(QDialog* form)> work);
    // A prompt of any kind whose text matches: respond gives the answer that
    // fits the prompt (scripts answer this way, with one value for any kind).
    ScriptedPrompts& expectAny(const QString& pattern, Respond respond);

    // The modal handler that answers forms from the queue (install it with
    // ScopedModalHandler). A form that does not fit is recorded as a failure
    // and closed with mrCancel: the exception does not pass through the form's
    // caller, which may be one of Qt's event handlers.
    std::function<int(QDialog* form)> modalHandler();

    // Texts of the prompts shown so far, in order, and their details.
    QStringList shown() const;
    const QList<ShownPrompt>& shownPrompts() const { return m_shown; }
    // Descriptions of the expectations not consumed yet.
    QStringList pending() const;
    // Readable descriptions of unexpected or mismatching prompts and of
    // answers that did not fit their prompt.
    const QStringList& failures() const { return m_failures; }
    // Records a failure (an answer that does not fit its prompt, say).
    void fail(const QString& failure) { m_failures << failure; }

    int messageBox(const QString& text, const QString& caption, unsigned flags, int helpContext,
                   const HelpCallback& onHelp) override;
    int messageDialog(const QString& text, MsgDlgType type, MsgDlgButtons buttons,
                      std::optional<MsgDlgBtn> defaultButton, int helpContext, const HelpCallback& onHelp) override;
    bool inputBox(const QString& caption, const QString& prompt, const QString& defaultValue,
                  QString& value) override;
    QStringList openFileDialog(const FileDialogOptions& options) override;
    QStringList saveFileDialog(const FileDialogOptions& options) override;
    QString browseFolder(const QString& caption, const QString& root, const QString& initial) override;
    std::optional<unsigned> chooseColor(unsigned initial) override;
    // The modal result of the form, shown; throws UnexpectedPrompt when it does not fit.
    int showForm(QDialog* form);

private:
    // Records the prompt, takes the next expectation and checks it; throws
    // UnexpectedPrompt when it does not fit.
    Answer answer(ShownPrompt prompt, const HelpCallback& onHelp = {});

    std::deque<Expectation> m_queue;
    QList<ShownPrompt> m_shown;
    QStringList m_failures;
};

} // namespace vcl
