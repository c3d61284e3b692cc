/*
 * Puts a loop's start and length into a finished FLAC or Ogg Vorbis file as the comments LOOPSTART
 * and LOOPLENGTH, without changing the file's size. loopPlaceholder() comes first: its text is
 * stored as an ordinary comment while the file is being written, and reserves the bytes. Once the
 * file is complete, writeFlacLoop() swaps the comments through libFLAC's metadata chain, while
 * writeOggLoop() patches the bytes of the second page and its checksum. Both must be given the
 * same start and end as the placeholder, since the number of digits decides its length.
 */
#include "audiofile/LoopComments.h"

#include <FLAC/metadata.h>
#include <cstdio>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <QCoreApplication>

namespace sorvane {

namespace {

// These five functions let libFLAC work on a stdio stream: its handle is a plain pointer, here a
// FILE, and its callbacks follow the stdio conventions for arguments and results.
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
// fclose() also closes the descriptor under the stream, which is why writeFlacLoop() opens the
// stream on a duplicate.
struct FileCloser
{
    void operator()(FILE *file) const { std::fclose(file); }
};

// The entry's memory is allocated by the first call; the final false makes the block take it over
// instead of copying it, so it is not freed here.
bool appendComment(FLAC__StreamMetadata *block, const char *name, int64_t value)
{
    FLAC__StreamMetadata_VorbisComment_Entry entry;
    return FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(
               &entry, name, QByteArray::number(qint64(value)).constData())
           && FLAC__metadata_object_vorbiscomment_append_comment(block, entry, false);
}

} // namespace

QString writeFlacLoop(int fd, int64_t start, int64_t end)
{
    const QString cannot = QCoreApplication::translate("LoopComments", "ループの位置を書き込めません");
    // The duplicate can be closed without closing the caller's descriptor, but the two share one
    // file offset: the caller's position moves.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0 || ::lseek(own, 0, SEEK_SET) != 0) {
        if (own >= 0)
            ::close(own);
        return cannot;
    }
    std::unique_ptr<FILE, FileCloser> file(::fdopen(own, "r+b"));
    // fdopen() takes over the descriptor only when it succeeds, so after a failure it is closed by
    // hand.
    if (!file) {
        ::close(own);
        return cannot;
    }
    const FLAC__IOCallbacks callbacks{readFile, writeFile, seekFile, tellFile, atEnd, nullptr};
    std::unique_ptr<FLAC__Metadata_Chain, ChainDeleter> chain(FLAC__metadata_chain_new());
    if (!chain || !FLAC__metadata_chain_read_with_callbacks(chain.get(), file.get(), callbacks))
        return cannot;
    // Declared after the chain, so it is destroyed before the chain it walks.
    std::unique_ptr<FLAC__Metadata_Iterator, IteratorDeleter> blocks(FLAC__metadata_iterator_new());
    if (!blocks)
        return cannot;
    FLAC__metadata_iterator_init(blocks.get(), chain.get());
    FLAC__StreamMetadata *comments = nullptr;
    // The iterator starts on the first block, so that block is looked at before the first step.
    do {
        FLAC__StreamMetadata *block = FLAC__metadata_iterator_get_block(blocks.get());
        if (block->type == FLAC__METADATA_TYPE_VORBIS_COMMENT)
            comments = block;
    } while (!comments && FLAC__metadata_iterator_next(blocks.get()));
    if (!comments)
        return cannot;
    // Takes out the placeholder, whose bytes make room for the two entries.
    FLAC__metadata_object_vorbiscomment_remove_entries_matching(comments, "COMMENT");
    if (!appendComment(comments, "LOOPSTART", start) || !appendComment(comments, "LOOPLENGTH", end - start))
        return cannot;
    // In place only: a file rewritten whole could be lost half-way.
    if (FLAC__metadata_chain_check_if_tempfile_needed(chain.get(), true)
        || !FLAC__metadata_chain_write_with_callbacks(chain.get(), true, file.get(), callbacks)
        || std::fflush(file.get()) != 0)
        return cannot;
    return {};
}

namespace {

// Used for measuring the placeholder as well as for the final Ogg comments, so the lengths agree.
QByteArray loopComment(const char *name, int64_t value)
{
    return QByteArray(name) + '=' + QByteArray::number(qint64(value));
}

// The comment that libsndfile writes for SF_STR_COMMENT, and the two that
// take its place in an Ogg file: as long, length fields included.
const QByteArray placeholderKey = "COMMENT=";

// Each byte is widened first: shifting a promoted int by 24 could run into its sign bit.
uint32_t littleEndian32(const uint8_t *bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void putLittleEndian32(uint8_t *bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(value >> (8 * i));
}

// Ogg's page checksum: CRC-32, polynomial 0x04C11DB7, not reflected, from 0.
uint32_t oggChecksum(const uint8_t *bytes, size_t size)
{
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        // Not reflected: each byte enters at the top of the register and the highest bit leaves
        // first.
        crc ^= uint32_t(bytes[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80000000u ? crc << 1 ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// The Ogg page at offset of bytes: its header's size (segment table
// included) and its body's. False when no whole page lies there.
bool oggPageAt(const std::vector<uint8_t> &bytes, size_t offset, size_t &headerSize, size_t &bodySize)
{
    // The fixed part of a page header is 27 bytes, the last of which counts the segments; it must
    // be present before it is read.
    if (offset + 27 > bytes.size() || std::memcmp(bytes.data() + offset, "OggS", 4) != 0)
        return false;
    const size_t segments = bytes[offset + 26];
    if (offset + 27 + segments > bytes.size())
        return false;
    headerSize = 27 + segments;
    bodySize = 0;
    for (size_t i = 0; i < segments; ++i)
        bodySize += bytes[offset + 27 + i];
    return offset + headerSize + bodySize <= bytes.size();
}

} // namespace

QByteArray loopPlaceholder(int64_t start, int64_t end)
{
    // Each comment is stored behind a 4-byte length. For frames 0 to 48000, LOOPSTART=0 is 11
    // bytes and LOOPLENGTH=48000 is 16, so 4 + 11 + 4 + 16 = 35 bytes are needed; less the
    // placeholder's own length field and its 8-byte key, 23 spaces remain.
    const qsizetype loops = 4 + loopComment("LOOPSTART", start).size() + 4 + loopComment("LOOPLENGTH", end - start).size();
    return QByteArray(loops - 4 - placeholderKey.size(), ' ');
}

QString writeOggLoop(int fd, int64_t start, int64_t end)
{
    const QString cannot = QCoreApplication::translate("LoopComments", "ループの位置を書き込めません");
    // The first page holds the identification header alone; the second
    // begins with the comment header. Both lie in the file's first bytes.
    std::vector<uint8_t> head(size_t(1) << 16);
    // A page is at most 27 + 255 + 255 * 255 = 65307 bytes, so the 65536 read here leave 229 for
    // the short first page. pread() does not move the caller's offset, and a smaller file just
    // gives a shorter head.
    const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
    if (got < 0)
        return cannot;
    head.resize(size_t(got));
    size_t firstHeader = 0, firstBody = 0, header = 0, body = 0;
    if (!oggPageAt(head, 0, firstHeader, firstBody))
        return cannot;
    const size_t page = firstHeader + firstBody;
    if (!oggPageAt(head, page, header, body))
        return cannot;
    uint8_t *packet = head.data() + page + header;
    const uint8_t *packetEnd = packet + body;
    // 11 bytes are the packet type 3, the word vorbis and the 4-byte vendor length that is read
    // next.
    if (body < 11 || packet[0] != 3 || std::memcmp(packet + 1, "vorbis", 6) != 0)
        return cannot;
    uint8_t *at = packet + 7;
    at += 4 + littleEndian32(at);                   // the vendor
    if (at + 4 > packetEnd)
        return cannot;
    // Remembered because the number of comments has to grow once the placeholder is found.
    uint8_t *countField = at;
    const uint32_t count = littleEndian32(countField);
    at += 4;
    const QByteArray placeholder = placeholderKey + loopPlaceholder(start, end);
    for (uint32_t i = 0; i < count && at + 4 <= packetEnd; ++i) {
        const uint32_t length = littleEndian32(at);
        if (at + 4 + length > packetEnd)
            return cannot;
        // The length is compared first, so memcmp() reads no further than either text; comparing
        // the whole text passes over other comments.
        if (length == uint32_t(placeholder.size()) && std::memcmp(at + 4, placeholder.constData(), length) == 0) {
            // The two comments fill exactly the placeholder's space, in the example above 15 + 20
            // = 4 + 31 bytes, so nothing behind them moves and the segment table still holds.
            uint8_t *out = at;
            for (const QByteArray &comment :
                 {loopComment("LOOPSTART", start), loopComment("LOOPLENGTH", end - start)}) {
                putLittleEndian32(out, uint32_t(comment.size()));
                std::memcpy(out + 4, comment.constData(), size_t(comment.size()));
                out += 4 + comment.size();
            }
            // Two comments now stand where one was.
            putLittleEndian32(countField, count + 1);
            uint8_t *pageBytes = head.data() + page;
            // The checksum is defined over the page with its own field, bytes 22 to 25, set to
            // zero, so it is cleared before the sum is taken.
            putLittleEndian32(pageBytes + 22, 0);
            putLittleEndian32(pageBytes + 22, oggChecksum(pageBytes, header + body));
            const ssize_t written = ::pwrite(fd, pageBytes, header + body, off_t(page));
            return written == ssize_t(header + body) ? QString() : cannot;
        }
        at += 4 + length;
    }
    // No placeholder was found, and nothing has been written to the file.
    return cannot;
}

} // namespace sorvane
