/*
 * Wraps another item so a test can see how often SourceSafe is asked and what its caller does when
 * the answer fails. Five methods go through asked first, which counts and may throw, and only then
 * reach the wrapped item. The rest are passed on uncounted, except the view and difference calls,
 * whose bodies are empty.
 */
#pragma once
// An item that counts the questions about SourceSafe put to it; the
// questions named in failing fail, as a comparison does when the local file
// cannot be read ("IsDifferent") or any question when the database cannot be
// reached.
#include "QVNTypes.h"
#include "SourceSafeTypeLib_TLB.h"

#include <QStringList>
#include <memory>
#include <utility>

class WatchedItem : public IQVNItem {
public:
    // The counter is held by reference, so the caller's int must outlive this object. It is not
    // reset here, so several items can add up in one int.
    WatchedItem(std::shared_ptr<IQVNItem> inner, QStringList failing, int& questions)
        : m_inner(std::move(inner)), m_failing(std::move(failing)), m_questions(questions) {}
    QString GetLocalFileName() override { return m_inner->GetLocalFileName(); }
    QString GetSpec() override { return m_inner->GetSpec(); }
    QString GetName() override { return m_inner->GetName(); }
    // The comma operator runs asked before the wrapped call, so when asked throws the wrapped item
    // is not touched.
    std::shared_ptr<IVSSItem> GetVSSItem() override { return asked("GetVSSItem"), m_inner->GetVSSItem(); }
    std::shared_ptr<IQVNDatabase> GetDatabase() override { return m_inner->GetDatabase(); }
    TQVNCheckOutState GetCheckOutState() override { return asked("GetCheckOutState"), m_inner->GetCheckOutState(); }
    bool Exists() override { return asked("Exists"), m_inner->Exists(); }
    bool WasChanged() override { return m_inner->WasChanged(); }
    void Refresh() override { m_inner->Refresh(); }
    void Get(const QString& l, const TQVNFlags& f) override { m_inner->Get(l, f); }
    void CheckOut(const QString& l, const QString& c, const TQVNFlags& f) override { m_inner->CheckOut(l, c, f); }
    void CheckIn(const QString& l, const QString& c, const TQVNFlags& f) override { m_inner->CheckIn(l, c, f); }
    void UndoCheckOut(const QString& l, const TQVNFlags& f) override { m_inner->UndoCheckOut(l, f); }
    void Add(std::shared_ptr<IVSSItem> p, const QString& c, const TQVNFlags& f) override { m_inner->Add(p, c, f); }
    bool IsDifferent(const QString& l) override { return asked("IsDifferent"), m_inner->IsDifferent(l); }
    void Remove(bool Destroy) override { m_inner->Remove(Destroy); }
    bool IsDeleted() override { return asked("IsDeleted"), m_inner->IsDeleted(); }
    void Recover() override { m_inner->Recover(); }
    bool SaveInIDE() override { return m_inner->SaveInIDE(); }
    void ReloadInIDE() override { m_inner->ReloadInIDE(); }
    void ViewSourceSafeCopy() override {}
    void ViewLocalFile() override {}
    void ShowDifferences() override {}
    void ShowDifferencesWith(std::shared_ptr<IQVNItem>) override {}

private:
    void asked(const char* question)
    {
        ++m_questions;
        // The count has already gone up, so a failed question counts too. The match is
        // case-sensitive on the literal each method passes: "isdifferent" in the list would make
        // nothing fail.
        if (m_failing.contains(QLatin1String(question)))
            throw VSSError(VSS_E_FILE, std::string(question) + ": SourceSafe cannot answer");
    }

    std::shared_ptr<IQVNItem> m_inner;
    QStringList m_failing;
    int& m_questions;
};
