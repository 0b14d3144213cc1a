#include "Notifiers.h"

#include "vcl/Application.h"

namespace host {

bool FileNotifiers::notifyFile(TFileNotification code, const QString& fileName)
{
    bool cancel = false;
    const QList<TIAddInNotifier*> notifiers = m_addInNotifiers;
    for (TIAddInNotifier* notifier : notifiers)
        if (m_addInNotifiers.contains(notifier))
            vcl::guarded(nullptr, [&] { notifier->FileNotification(code, fileName, cancel); });
    if (code == fnFileOpening)
        notifyIdeFile(ofnFileOpening, fileName);
    return !cancel;
}

void FileNotifiers::notifyIdeFile(TOTAFileNotification code, const QString& fileName)
{
    const auto notifiers = m_ideNotifiers;
    for (auto it = notifiers.begin(); it != notifiers.end(); ++it) {
        if (!m_ideNotifiers.contains(it.key()))
            continue;
        bool cancel = false;
        vcl::guarded(nullptr, [&] { it.value()->FileNotification(code, fileName, cancel); });
    }
}

bool FileNotifiers::addAddIn(TIAddInNotifier* notifier)
{
    if (!notifier || m_addInNotifiers.contains(notifier))
        return false;
    m_addInNotifiers.append(notifier);
    return true;
}

bool FileNotifiers::removeAddIn(TIAddInNotifier* notifier) { return m_addInNotifiers.removeAll(notifier) > 0; }

void FileNotifiers::addIde(int index, const std::shared_ptr<IOTAIDENotifier>& notifier)
{
    m_ideNotifiers.insert(index, notifier);
}

void FileNotifiers::removeIde(int index) { m_ideNotifiers.remove(index); }

void FileNotifiers::clear()
{
    m_ideNotifiers.clear();
    m_addInNotifiers.clear();
}

} // namespace host
