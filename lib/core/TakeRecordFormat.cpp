#include "core/TakeRecordFormat.h"

#include <QList>

namespace sorvane::takeRecord {

namespace {

// A record:
//   "sorvane-take-record 3\n"
//   "size-bound " 20 digits "\n"       rewritten in place as the take grows
//   machine NUL                        thisMachine() of the program writing it
//   kind NUL temporary NUL device NUL inode NUL target NUL
//   [encoding name NUL device NUL inode NUL]   added once the encoding begins
// Paths may hold any byte but NUL, newlines included. A record of version 2,
// written before records said their machine, is the same without it.
constexpr char magic[] = "sorvane-take-record 3\n";
constexpr char magicWithoutMachine[] = "sorvane-take-record 2\n";
static_assert(sizeof magic == sizeof magicWithoutMachine);
constexpr char boundLabel[] = "size-bound ";
constexpr qsizetype boundDigits = 20;
constexpr qsizetype headerSize = sizeof magic - 1 + sizeof boundLabel - 1 + boundDigits + 1;
constexpr char realTimeWord[] = "real-time";
constexpr char fastConversionWord[] = "fast-conversion";

constexpr int64_t boundStep = 1 << 20;

QByteArray numberField(uint64_t value)
{
    return QByteArray::number(qulonglong(value));
}

bool parseNumber(const QByteArray &field, uint64_t &value)
{
    bool ok = false;
    value = field.toULongLong(&ok);
    return ok && !field.isEmpty() && field[0] >= '0' && field[0] <= '9';
}

} // namespace

const qsizetype boundOffset = sizeof magic - 1 + sizeof boundLabel - 1;

int64_t boundAbove(int64_t bytes)
{
    return (bytes + bytes / 4) / boundStep * boundStep + boundStep;
}

QByteArray boundField(int64_t bound)
{
    return QByteArray::number(qlonglong(bound)).rightJustified(boundDigits, '0');
}

QByteArray recordOf(TakeKind kind, const QByteArray &machine, const QByteArray &temporaryPath,
                    const struct stat &temporary, const QByteArray &target, int64_t bound)
{
    return magic + QByteArray(boundLabel) + boundField(bound) + '\n' + machine + '\0'
           + (kind == TakeKind::FastConversion ? fastConversionWord : realTimeWord) + '\0' + temporaryPath + '\0'
           + numberField(temporary.st_dev) + '\0' + numberField(temporary.st_ino) + '\0' + target + '\0';
}

QByteArray encodingPartOf(const QByteArray &name, const struct stat &encoding)
{
    return name + '\0' + numberField(encoding.st_dev) + '\0' + numberField(encoding.st_ino) + '\0';
}

bool parse(const QByteArray &bytes, AbandonedTake &take)
{
    const bool saysMachine = bytes.startsWith(magic);
    if ((!saysMachine && !bytes.startsWith(magicWithoutMachine)) || bytes.size() < headerSize
        || bytes.mid(sizeof magic - 1, sizeof boundLabel - 1) != boundLabel || bytes[headerSize - 1] != '\n')
        return false;
    uint64_t bound = 0;
    if (!parseNumber(bytes.mid(boundOffset, boundDigits), bound) || bound > uint64_t(INT64_MAX))
        return false;
    take.sizeBound = int64_t(bound);
    QList<QByteArray> fields = bytes.mid(headerSize).split('\0');
    if (saysMachine) {
        if (fields.size() < 2)
            return false;
        take.machine = fields.takeFirst();
    }
    if (fields.size() < 6 || fields[1].isEmpty() || fields[4].isEmpty() || !parseNumber(fields[2], take.device)
        || !parseNumber(fields[3], take.inode))
        return false;
    if (fields[0] == realTimeWord)
        take.kind = TakeKind::RealTime;
    else if (fields[0] == fastConversionWord)
        take.kind = TakeKind::FastConversion;
    else
        return false;
    take.temporaryPath = fields[1];
    take.target = fields[4];
    // An encoding's part cut short as its program died names nothing.
    if (fields.size() == 9 && fields[8].isEmpty() && !fields[5].isEmpty() && parseNumber(fields[6], take.encodingDevice)
        && parseNumber(fields[7], take.encodingInode))
        take.encodingName = fields[5];
    return true;
}

} // namespace sorvane::takeRecord
