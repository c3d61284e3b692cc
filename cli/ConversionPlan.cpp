/*
 * Works out which output belongs to which input before anything is converted. With a list file,
 * each entry gets a name made from -o and its index; otherwise inputs go to the one file -o names,
 * or to a name derived from their own. Names that coincide are not looked for here.
 */
#include "cli/ConversionPlan.h"

#include "recording/BatchTakePath.h"
#include "recordlist/ListImport.h"

#include <QFileInfo>

namespace sorvane {

bool isFolderTarget(const QByteArray &output)
{
    return output.endsWith('/') || QFileInfo(QFile::decodeName(output)).isDir();
}

QByteArray outputNameFor(const QByteArray &input, const QByteArray &folder, FileFormat format)
{
    const qsizetype nameStart = input.lastIndexOf('/') + 1;
    QByteArray name = input.mid(nameStart);
    // A leading dot starts a hidden file's name, not an extension.
    const qsizetype dot = name.lastIndexOf('.');
    // "song.final.mid" becomes "song.final.wav" for a wav extension, and ".mid" becomes
    // ".mid.wav".
    if (dot > 0)
        name.truncate(dot);
    name += '.' + extensionOf(format).toLatin1();
    if (folder.isEmpty())
        return input.left(nameStart) + name;
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

QList<Conversion> planConversions(const ConvertOptions &options)
{
    QList<Conversion> conversions;
    if (!options.listFile.isEmpty()) {
        const QList<QByteArray> entries = readListText(options.listFile);
        for (int index = 0; index < entries.size(); ++index)
            conversions.append({entries[index], batchTakePath(options.output, index)});
        return conversions;
    }
    const bool intoFolder = !options.output.isEmpty() && isFolderTarget(options.output);
    for (const QByteArray &input : options.inputs) {
        // Gives every input the same output, so it relies on parseCommandLine() having refused
        // several inputs with a single file.
        if (!options.output.isEmpty() && !intoFolder)
            conversions.append({input, options.output});
        else
            conversions.append({input, outputNameFor(input, intoFolder ? options.output : QByteArray(),
                                                     options.sound.fileFormat)});
    }
    return conversions;
}

} // namespace sorvane
