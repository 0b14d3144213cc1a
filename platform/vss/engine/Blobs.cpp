// The only code that reads or writes the blobs table: contents stored once
// by hash, compressed, checked against their hash and size when read,
// removed when no version uses them; and the check of the whole store.
#include "Store.h"

#include <sodium.h>
#include <zstd.h>

#include <map>

namespace vss {

namespace {

std::string hashOf(const void* data, std::size_t size)
{
    unsigned char digest[32];
    crypto_generichash(digest, sizeof digest, static_cast<const unsigned char*>(data), size, nullptr, 0);
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : digest) {
        text += hex[b >> 4];
        text += hex[b & 15];
    }
    return text;
}

} // namespace

std::string blobHash(const Bytes& content) { return hashOf(content.data(), content.size()); }

std::string textHash(const Bytes& content)
{
    std::string storage;
    const std::string_view text =
        comparableText(std::string_view(reinterpret_cast<const char*>(content.data()), content.size()), storage);
    return hashOf(text.data(), text.size());
}

void requireStorableSize(const std::string& file, std::uintmax_t size)
{
    if (size > static_cast<std::uintmax_t>(MaxFileSize))
        throw VSSError(VSS_E_FILE, "File " + file + " is larger than 900 MB, the largest file SourceSafe stores");
}

void requireStorableFile(const std::string& path)
{
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (!ec)
        requireStorableSize(path, size);
}

std::string Database::Impl::storeBlob(const Bytes& content, const std::string& name)
{
    requireStorableSize(name, content.size());
    const std::string hash = blobHash(content);
    auto exists = db->cached("SELECT 1 FROM blobs WHERE hash = ?");
    exists.bind(1, hash);
    if (exists.step()) {
        // A content stored before text hashes were kept gets its own now.
        if (hasTextHashes)
            db->cached("UPDATE blobs SET text_hash = ? WHERE hash = ? AND text_hash IS NULL")
                .bind(1, textHash(content)).bind(2, hash).run();
        return hash;
    }
    Bytes packed(ZSTD_compressBound(content.size()));
    const std::size_t size = ZSTD_compress(packed.data(), packed.size(), content.data(), content.size(), 3);
    if (ZSTD_isError(size))
        throw VSSError(VSS_E_DATABASE, "The file content could not be compressed");
    if (hasTextHashes)
        db->cached("INSERT INTO blobs(hash, size, data, text_hash) VALUES(?, ?, ?, ?)")
            .bind(1, hash).bind(2, static_cast<std::int64_t>(content.size())).bindBlob(3, packed.data(), size)
            .bind(4, textHash(content)).run();
    else
        db->cached("INSERT INTO blobs(hash, size, data) VALUES(?, ?, ?)")
            .bind(1, hash).bind(2, static_cast<std::int64_t>(content.size())).bindBlob(3, packed.data(), size).run();
    return hash;
}

// Reads a blob and checks it against its hash, so a damaged store never
// hands out a wrong file; the trouble when it is damaged. Sizes are
// checked before anything is allocated for them.
std::optional<std::string> Database::Impl::readBlob(const std::string& hash, Bytes& content) const
{
    auto q = db->cached("SELECT size, data FROM blobs WHERE hash = ?");
    q.bind(1, hash);
    if (!q.step())
        return "is missing";
    const std::int64_t size = q.int64(0);
    const Bytes packed = q.blob(1);
    const unsigned long long framed = ZSTD_getFrameContentSize(packed.data(), packed.size());
    if (size < 0 || size > MaxFileSize || framed != static_cast<unsigned long long>(size))
        return "has a damaged size";
    content.assign(static_cast<std::size_t>(size), 0);
    const std::size_t got = ZSTD_decompress(content.data(), content.size(), packed.data(), packed.size());
    if (ZSTD_isError(got) || got != content.size())
        return "cannot be read";
    if (blobHash(content) != hash)
        return "does not match its checksum";
    return std::nullopt;
}

Bytes Database::Impl::versionContent(const Item& file, int number) const
{
    Bytes content;
    if (const auto trouble = readBlob(blobAt(file.id, number), content))
        throw VSSError(VSS_E_DATABASE, "The SourceSafe database is damaged: the content of " + file.spec +
                                           " version " + std::to_string(number) + " " + *trouble);
    return content;
}

std::string Database::Impl::blobAt(std::int64_t itemId, int number) const
{
    auto q = db->cached("SELECT blob FROM versions WHERE item = ? AND number <= ? AND blob IS NOT NULL "
                         "ORDER BY number DESC LIMIT 1");
    q.bind(1, itemId).bind(2, number);
    if (!q.step())
        throw VSSError(VSS_E_NOT_FOUND, "Version " + std::to_string(number) + " not found");
    return q.text(0);
}

const std::string& Database::Impl::textHashOf(const std::string& hash) const
{
    if (const auto known = textHashes.find(hash); known != textHashes.end())
        return known->second;
    static const std::string notKept;
    if (!hasTextHashes)
        return notKept;
    auto q = db->cached(textHashIndex ? "SELECT text_hash FROM blobs INDEXED BY blobs_text WHERE hash = ?"
                                      : "SELECT text_hash FROM blobs WHERE hash = ?");
    q.bind(1, hash);
    // One not kept yet is kept when the content is stored again.
    if (!q.step() || q.isNull(0))
        return notKept;
    return textHashes.emplace(hash, q.text(0)).first->second;
}

// Removes the contents of Freed that no version uses any more (shares,
// branches and equal files keep theirs).
void Database::Impl::removeUnusedBlobs(std::set<std::string> freed)
{
    auto used = db->cached("SELECT DISTINCT blob FROM versions WHERE blob IS NOT NULL");
    while (used.step() && !freed.empty())
        freed.erase(used.text(0));
    for (const std::string& hash : freed)
        db->cached("DELETE FROM blobs WHERE hash = ?").bind(1, hash).run();
}

std::vector<std::string> Database::verify() const
{
    return guarded([&]() -> std::vector<std::string> {
        std::vector<std::string> problems;
        auto structure = d->db->prepare("PRAGMA integrity_check");
        while (structure.step())
            if (structure.text(0) != "ok")
                problems.push_back("The store: " + structure.text(0));
        // Each content is read once; every version using a damaged one is named.
        std::map<std::string, std::optional<std::string>> checked;
        auto versions = d->db->prepare("SELECT item, number, blob FROM versions WHERE blob IS NOT NULL "
                                       "ORDER BY item, number");
        while (versions.step()) {
            const std::string hash = versions.text(2);
            auto found = checked.find(hash);
            if (found == checked.end()) {
                Bytes content;
                found = checked.emplace(hash, d->readBlob(hash, content)).first;
            }
            if (!found->second)
                continue;
            const std::int64_t item = versions.int64(0);
            problems.push_back(d->specById(item).value_or("item " + std::to_string(item)) + " version " +
                               std::to_string(versions.integer(1)) + ": the content " + *found->second);
        }
        return problems;
    });
}


} // namespace vss
