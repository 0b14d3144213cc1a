// The only code that turns a local text into its stored form and back:
// files matching KEYWORD_MASKS keep their keywords collapsed in the store
// and are handed out expanded as at their version; merges and comparisons
// run on stored forms.
#include "Store.h"

#include <ctime>

namespace vss {

namespace {

std::string formatTime(std::int64_t time, const char* format)
{
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm local{};
    localtime_r(&t, &local);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, format, &local);
    return buffer;
}

} // namespace

bool Database::Impl::usesKeywords(const Item& file) const
{
    if (file.binary)
        return false;
    for (const auto& mask : ini.keywordMasks())
        if (matchesMask(file.name, mask))
            return true;
    return false;
}

// The text as stored: keyword files keep their keywords unexpanded.
Bytes Database::Impl::storedForm(const Item& file, const Bytes& local) const
{
    return usesKeywords(file) && !isBinaryContent(local) ? bytesOf(collapseKeywords(textOf(local))) : local;
}

Bytes Database::Impl::expanded(const Item& file, int number) const
{
    return expandAt(file, number, versionContent(file, number));
}

// A text in stored form with its keywords expanded as at version Number.
Bytes Database::Impl::expandAt(const Item& file, int number, Bytes raw) const
{
    if (!usesKeywords(file) || isBinaryContent(raw))
        return raw;
    auto q = db->cached("SELECT user, time, comment FROM versions WHERE item = ? AND number = ?");
    q.bind(1, file.id).bind(2, number);
    const auto times = contentTimes(file.id, number);
    KeywordContext context;
    context.archive = file.spec;
    context.revision = std::to_string(number);
    if (q.step()) {
        context.author = q.text(0);
        context.date = formatTime(q.int64(1), "%d.%m.%y %H:%M");
        context.modtime = formatTime(times.modified, "%d.%m.%y %H:%M");
        context.justDate = formatTime(q.int64(1), "%d.%m.%y");
        context.history = "Version " + context.revision + " " + context.date + " " + context.author +
                          (q.text(2).empty() ? "" : " " + q.text(2));
    }
    return bytesOf(expandKeywords(textOf(raw), context));
}

auto Database::Impl::contentTimes(std::int64_t itemId, int number) const -> ContentTimes
{
    auto q = db->cached("SELECT time, modtime FROM versions WHERE item = ? AND number <= ? AND label = '' "
                         "ORDER BY number DESC LIMIT 1");
    q.bind(1, itemId).bind(2, number);
    ContentTimes times;
    if (q.step()) {
        times.checkedIn = q.int64(0);
        times.modified = q.int64(1) > 0 ? q.int64(1) : times.checkedIn;
    }
    return times;
}

// Merges a local text into version Other from the version Base it came
// from. Keyword files merge with their keywords collapsed on all three
// sides, so expanded values never conflict; the result is in stored form.
MergeResult Database::Impl::mergeLocal(const Item& file, int base, int other, const Bytes& local) const
{
    return mergeText(textOf(versionContent(file, base)), textOf(versionContent(file, other)),
                     textOf(storedForm(file, local)));
}

// Whether a text in stored form is the content of version Number.
bool Database::Impl::isContentOf(const Item& file, int number, const Bytes& stored) const
{
    return !contentsDiffer(versionContent(file, number), stored, file.binary);
}

} // namespace vss
