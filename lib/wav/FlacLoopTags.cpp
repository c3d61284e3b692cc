/*
 * Replaces a FLAC file's COMMENT entries with two loop entries, using libFLAC's metadata chain
 * over stdio callbacks. The metadata is read into memory, edited there and written back only if it
 * fits the space the file already has for it. The callbacks adapt a FILE to libFLAC's handle, and
 * the deleters release what was opened on the early returns.
 */
#include "wav/FlacLoopTags.h"

#include <FLAC/metadata.h>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

size_t readFile(void *data, size_t size, size_t count, FLAC__IOHandle file)
{
    return std::fread(data, size, count, static_cast<FILE *>(file));
}
size_t writeFile(const void *data, size_t size, size_t count, FLAC__IOHandle file)
{
    return std::fwrite(data, size, count, static_cast<FILE *>(file));
}
int seekFile(FLAC__IOHandle file, FLAC__int64 offset, int whence)
{
    return ::fseeko(static_cast<FILE *>(file), offset, whence);
}
FLAC__int64 tellFile(FLAC__IOHandle file)
{
    return ::ftello(static_cast<FILE *>(file));
}
int atEnd(FLAC__IOHandle file)
{
    return std::feof(static_cast<FILE *>(file));
}

struct ChainDeleter
{
    void operator()(FLAC__Metadata_Chain *chain) const { FLAC__metadata_chain_delete(chain); }
};
struct IteratorDeleter
{
    void operator()(FLAC__Metadata_Iterator *iterator) const { FLAC__metadata_iterator_delete(iterator); }
};
struct FileCloser
{
    void operator()(FILE *file) const { std::fclose(file); }
};

bool appendComment(FLAC__StreamMetadata *block, const char *name, int64_t value)
{
    FLAC__StreamMetadata_VorbisComment_Entry entry;
    // libFLAC allocates the entry's text; appending with copy false hands that memory to the
    // block, which frees it.
    return FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(
               &entry, name, QByteArray::number(qint64(value)).constData())
           && FLAC__metadata_object_vorbiscomment_append_comment(block, entry, false);
}

} // namespace

QString writeFlacLoop(int fd, int64_t start, int64_t end)
{
    const QString cannot = QStringLiteral("ループの位置を書き込めません");
    // With a copy, fclose leaves fd open, but both share one file offset, so fd's position moves
    // too.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0 || ::lseek(own, 0, SEEK_SET) != 0) {
        if (own >= 0)
            ::close(own);
        return cannot;
    }
    std::unique_ptr<FILE, FileCloser> file(::fdopen(own, "r+b"));
    if (!file) {
        ::close(own);
        return cannot;
    }
    const FLAC__IOCallbacks callbacks{readFile, writeFile, seekFile, tellFile, atEnd, nullptr};
    std::unique_ptr<FLAC__Metadata_Chain, ChainDeleter> chain(FLAC__metadata_chain_new());
    if (!chain || !FLAC__metadata_chain_read_with_callbacks(chain.get(), file.get(), callbacks))
        return cannot;
    std::unique_ptr<FLAC__Metadata_Iterator, IteratorDeleter> blocks(FLAC__metadata_iterator_new());
    if (!blocks)
        return cannot;
    FLAC__metadata_iterator_init(blocks.get(), chain.get());
    FLAC__StreamMetadata *comments = nullptr;
    do {
        // The block still belongs to the chain, so edits made through this pointer are what the
        // write below stores.
        FLAC__StreamMetadata *block = FLAC__metadata_iterator_get_block(blocks.get());
        if (block->type == FLAC__METADATA_TYPE_VORBIS_COMMENT)
            comments = block;
    } while (!comments && FLAC__metadata_iterator_next(blocks.get()));
    if (!comments)
        return cannot;
    // For start 1000 and end 5000 the new entries are LOOPSTART=1000 and LOOPLENGTH=4000: 14 and
    // 15 bytes, each with a 4-byte length, 37 in all. A COMMENT of 64 spaces took 76, and the 39
    // left over go to padding.
    FLAC__metadata_object_vorbiscomment_remove_entries_matching(comments, "COMMENT");
    if (!appendComment(comments, "LOOPSTART", start) || !appendComment(comments, "LOOPLENGTH", end - start))
        return cannot;
    // In place only: a file rewritten whole could be lost half-way.
    if (FLAC__metadata_chain_check_if_tempfile_needed(chain.get(), true)
        || !FLAC__metadata_chain_write_with_callbacks(chain.get(), true, file.get(), callbacks)
        || std::fflush(file.get()) != 0)
        return cannot;
    // A failed last write has shown in fflush by now; FileCloser ignores what fclose returns.
    return {};
}
