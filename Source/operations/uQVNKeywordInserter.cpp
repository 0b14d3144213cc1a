#include "uQVNKeywordInserter.h"

#include "IDEHelpers.h"
#include "uQVNUtils.h"

TQVNKeywordInserter::TQVNKeywordInserter(const QString& LocalPath)
    : FEditor(TIDEHelper::FindEditor(LocalPath))
{
}

void TQVNKeywordInserter::Insert(const QString& Keyword)
{
    const auto source = std::dynamic_pointer_cast<IOTASourceEditor>(FEditor);
    if (!source)
        return;
    const auto buffer = std::dynamic_pointer_cast<IOTAEditBuffer>(source);
    const auto view = buffer ? buffer->GetTopView() : nullptr;
    if (!view)
        throw EAssertionFailed(QStringLiteral("Assertion failure"));

    // A hidden block keeps its old ends; only a visible one is a selection,
    // or the text last selected would be overwritten.
    const TOTACharPos blockStart = source->GetBlockStart();
    const TOTACharPos blockAfter = source->GetBlockAfter();
    int start;
    int end;
    if (!source->GetBlockVisible() || blockStart == blockAfter) {
        start = end = view->CharPosToPos(view->EditPosToCharPos(view->GetCursorPos()));
    } else {
        start = view->CharPosToPos(blockStart);
        end = view->CharPosToPos(blockAfter);
    }

    const QString text = QLatin1Char('$') + Keyword + (ShiftPressed() ? QLatin1String(":: $") : QLatin1String(": $"));
    const std::unique_ptr<IOTAEditWriter> writer = source->CreateUndoableWriter();
    writer->CopyTo(start);
    writer->DeleteTo(end);
    writer->Insert(text);
}
