// Every file format written straight into its file from floats: read back by
// libsndfile in the format its row names, rounded to the nearest step and
// clipped at full scale; a WAV file that may pass the RIFF sizes is RF64.
#include "audiofile/AudioFileWriter.h"

#include <QTemporaryFile>
#include <QtTest>
#include <sndfile.h>

#include <cmath>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sorvane;

Q_DECLARE_METATYPE(FileFormat)

namespace {

constexpr int rate = 44100;
constexpr int channels = 2;

// A second of sound that visits every fraction of a step: a slow sine with a
// ramp under it, kept within full scale, then a few frames beyond it.
std::vector<float> testSound(int frames)
{
    std::vector<float> samples(size_t(frames) * channels);
    for (int i = 0; i < frames; ++i) {
        const float value = 0.8f * float(std::sin(2 * M_PI * 441.0 * i / rate)) + 0.1f * float(i) / float(frames);
        samples[size_t(i) * 2] = value;
        samples[size_t(i) * 2 + 1] = -value;
    }
    for (int i = frames - 4; i < frames; ++i) {
        samples[size_t(i) * 2] = 1.5f;
        samples[size_t(i) * 2 + 1] = -1.5f;
    }
    return samples;
}

struct ReadBack
{
    SF_INFO info{};
    std::vector<double> samples;    // as libsndfile gives them: full scale 1.0
};

ReadBack readBack(int fd)
{
    ReadBack file;
    ::lseek(fd, 0, SEEK_SET);
    SNDFILE *sf = sf_open_fd(::dup(fd), SFM_READ, &file.info, SF_TRUE);
    if (!sf)
        return file;
    file.samples.resize(size_t(file.info.frames) * size_t(file.info.channels));
    sf_count_t got = sf_readf_double(sf, file.samples.data(), file.info.frames);
    file.samples.resize(size_t(got) * size_t(file.info.channels));
    sf_close(sf);
    return file;
}

} // namespace

class AudioFileWriterTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { AudioFileWriter::setWavDataLimit(0xFFFFFFFFLL - 4096); }

    void formatsReadBack_data()
    {
        QTest::addColumn<FileFormat>("format");
        for (FileFormat format : allFileFormats())
            QTest::newRow(qPrintable(settingNameOf(format))) << format;
    }

    // Integer formats hold each sample rounded to the nearest step: the
    // errors against the floats average out (no truncation's half-step
    // bias) and never pass half a step; beyond full scale is clipped.
    void formatsReadBack()
    {
        QFETCH(FileFormat, format);
        const FileFormatRow &row = rowOf(format);
        const int fileRate = rateFor(format, rate);
        QTemporaryFile file;
        QVERIFY(file.open());
        const int frames = rate;
        const std::vector<float> sound = testSound(frames);
        auto [writer, why] = AudioFileWriter::open(file.handle(), format, fileRate, channels, frames);
        QVERIFY2(writer, qPrintable(why));
        QVERIFY(!writer->isRf64());
        for (int done = 0; done < frames; done += 1000) {
            const int block = std::min(1000, frames - done);
            QCOMPARE(writer->write(sound.data() + size_t(done) * channels, block), QString());
        }
        QCOMPARE(writer->close(), QString());

        const ReadBack back = readBack(file.handle());
        QCOMPARE(back.info.format, row.sndfileFormat);
        QCOMPARE(back.info.samplerate, fileRate);
        QCOMPARE(back.info.channels, channels);
        QCOMPARE(back.samples.size(), sound.size());
        if (row.lossy) {
            // Lossy: the music is there, close to what was sent.
            double error = 0, energy = 0;
            for (size_t i = 0; i < sound.size() - 8; ++i) {
                error += std::pow(back.samples[i] - sound[i], 2);
                energy += std::pow(double(sound[i]), 2);
            }
            QVERIFY2(10 * std::log10(error / energy) < -20, qPrintable(QString::number(10 * std::log10(error / energy))));
            return;
        }
        const double step = row.bits == 32 ? 0 : std::ldexp(1.0, row.bits - 1);
        double sum = 0, worst = 0;
        const size_t inRange = sound.size() - 8;
        for (size_t i = 0; i < inRange; ++i) {
            const double error = step == 0 ? back.samples[i] - sound[i] : (back.samples[i] - sound[i]) * step;
            sum += error;
            worst = std::max(worst, std::fabs(error));
        }
        QVERIFY2(std::fabs(sum / double(inRange)) < 0.05, qPrintable(QString::number(sum / double(inRange))));
        QVERIFY2(worst <= 0.5 + 1e-6, qPrintable(QString::number(worst)));
        if (step != 0) {
            QCOMPARE(back.samples[inRange] * step, step - 1);   // 1.5 is the largest sample
            QCOMPARE(back.samples[inRange + 1] * step, -step);
        }
    }

    void longWavIsRf64_data()
    {
        QTest::addColumn<FileFormat>("format");
        QTest::newRow("16-bit") << FileFormat::Wav16;
        QTest::newRow("24-bit") << FileFormat::Wav24;
        QTest::newRow("float") << FileFormat::WavFloat32;
    }

    // With the limit lowered to a few kilobytes, a file that may pass it is
    // RF64 from the start and holds all that is written; one that was not
    // expected to pass it stops there with the reason.
    void longWavIsRf64()
    {
        QFETCH(FileFormat, format);
        AudioFileWriter::setWavDataLimit(16384);
        const int frames = 20000;
        const std::vector<float> sound = testSound(frames);
        {
            QTemporaryFile file;
            QVERIFY(file.open());
            auto [writer, why] = AudioFileWriter::open(file.handle(), format, rate, channels, frames);
            QVERIFY2(writer, qPrintable(why));
            QVERIFY(writer->isRf64());
            QCOMPARE(writer->write(sound.data(), frames), QString());
            writer->updateHeader();
            QCOMPARE(writer->close(), QString());
            const ReadBack back = readBack(file.handle());
            QCOMPARE(back.info.format & SF_FORMAT_TYPEMASK, int(SF_FORMAT_RF64));
            QCOMPARE(back.info.frames, sf_count_t(frames));
        }
        {
            QTemporaryFile file;
            QVERIFY(file.open());
            auto [writer, why] = AudioFileWriter::open(file.handle(), format, rate, channels, 100);
            QVERIFY2(writer, qPrintable(why));
            QVERIFY(!writer->isRf64());
            QVERIFY(writer->write(sound.data(), frames).contains(QStringLiteral("上限")));
            QCOMPARE(writer->close(), QString());
            QCOMPARE(readBack(file.handle()).info.format & SF_FORMAT_TYPEMASK, int(SF_FORMAT_WAV));
        }
    }

    void lastWriteFailing_data()
    {
        QTest::addColumn<FileFormat>("format");
        QTest::newRow("FLAC") << FileFormat::Flac16;
        QTest::newRow("Ogg Vorbis") << FileFormat::OggVorbis;
    }

    // The disk fills up just as the file is completed (here: the file may
    // grow no more): libsndfile says nothing of it, the writer must.
    void lastWriteFailing()
    {
        QFETCH(FileFormat, format);
        QTemporaryFile file;
        QVERIFY(file.open());
        const int frames = 10000;
        const std::vector<float> sound = testSound(frames);
        const pid_t child = ::fork();
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            auto [writer, why] = AudioFileWriter::open(file.handle(), format, rate, channels, frames);
            if (!writer || !writer->write(sound.data(), frames).isEmpty())
                ::_exit(2);
            struct stat written;
            ::fstat(file.handle(), &written);
            const rlimit limit{rlim_t(written.st_size + 1), rlim_t(written.st_size + 1)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::_exit(writer->close().isEmpty() ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 1);   // the failure was told
    }

    // Each lossy format at a few qualities: the file grows with the quality,
    // and Ogg Vorbis at its default is what libsndfile makes unasked (its
    // stream serial is random: the sound is compared, not the bytes).
    void lossyQuality_data()
    {
        QTest::addColumn<FileFormat>("format");
        QTest::newRow("Ogg Vorbis") << FileFormat::OggVorbis;
        QTest::newRow("Opus") << FileFormat::Opus;
        QTest::newRow("MP3") << FileFormat::Mp3;
    }

    void lossyQuality()
    {
        QFETCH(FileFormat, format);
        const int fileRate = rateFor(format, rate);
        const std::vector<float> sound = testSound(rate);
        auto made = [&](int quality) {
            QTemporaryFile file;
            if (!file.open())
                return std::pair<qint64, ReadBack>{-1, {}};
            auto [writer, why] = AudioFileWriter::open(file.handle(), format, fileRate, channels, rate, {}, quality);
            if (!writer || !writer->write(sound.data(), rate).isEmpty() || !writer->close().isEmpty())
                return std::pair<qint64, ReadBack>{-1, {}};
            return std::pair<qint64, ReadBack>{file.size(), readBack(file.handle())};
        };
        const auto low = made(1);
        const auto high = made(9);
        QVERIFY(low.first > 0 && high.first > 0);
        QVERIFY2(high.first > low.first * 1.3, qPrintable(QStringLiteral("%1 %2").arg(low.first).arg(high.first)));
        QCOMPARE(high.second.info.frames, sf_count_t(rate));
        if (format == FileFormat::OggVorbis) {
            const auto unasked = made(fileQuality::formatDefault);
            const auto four = made(4);
            QCOMPARE(four.first, unasked.first);
            QVERIFY(four.second.samples == unasked.second.samples);
        }
    }

    void marksALoop_data()
    {
        QTest::addColumn<FileFormat>("format");
        for (FileFormat format : allFileFormats())
            QTest::newRow(qPrintable(settingNameOf(format))) << format;
    }

    // A loop is marked where the file has a place for it: a WAV file's
    // smpl chunk, a FLAC or Ogg Vorbis file's comments, written as the file
    // is closed. An Opus or MP3 writer refuses it before a sound is written,
    // naming the format, rather than failing once the music is done.
    void marksALoop()
    {
        QFETCH(FileFormat, format);
        const int fileRate = rateFor(format, rate);
        QTemporaryFile file;
        QVERIFY(file.open());
        const std::vector<float> sound = testSound(rate / 2);
        auto [writer, why] = AudioFileWriter::open(file.handle(), format, fileRate, channels, rate / 2);
        QVERIFY2(writer, qPrintable(why));
        const QString refused = writer->markLoop(1000, 20000);
        if (rowOf(format).holdsLoop)
            QCOMPARE(refused, QString());
        else
            QVERIFY2(refused.contains(displayNameOf(format)), qPrintable(refused));
        QCOMPARE(writer->write(sound.data(), rate / 2), QString());
        QCOMPARE(writer->close(), QString());
        QCOMPARE(readBack(file.handle()).info.frames, sf_count_t(rate / 2));
    }

    void tagsReadBack_data()
    {
        QTest::addColumn<FileFormat>("format");
        QTest::addColumn<QString>("title");

        QTest::addColumn<QString>("leftOut");
        const QString japanese = QStringLiteral("夜想曲 第2番");
        QTest::newRow("WAV 16") << FileFormat::Wav16 << japanese << QString();
        QTest::newRow("WAV float") << FileFormat::WavFloat32 << japanese << QString();
        QTest::newRow("FLAC 24") << FileFormat::Flac24 << japanese << QString();
        QTest::newRow("Ogg Vorbis") << FileFormat::OggVorbis << japanese << QString();
        QTest::newRow("Opus") << FileFormat::Opus << japanese << QString();
        QTest::newRow("MP3, Latin-1") << FileFormat::Mp3 << QStringLiteral("Café au lait") << QString();
        QTest::newRow("MP3, Japanese") << FileFormat::Mp3 << japanese << QStringLiteral("曲名");
    }

    // The title and the copyright go into the file's own tags, as UTF-8
    // where the format holds it; an MP3 holds Latin-1 alone, and a title
    // beyond it is left out and said so; its copyright is its comment.
    void tagsReadBack()
    {
        QFETCH(FileFormat, format);
        QFETCH(QString, title);
        QFETCH(QString, leftOut);
        const FileTags tags{title, QStringLiteral("(C) 2024 Sorvane Ensemble")};
        QTemporaryFile file;
        QVERIFY(file.open());
        const int fileRate = rateFor(format, rate);
        const std::vector<float> sound = testSound(rate / 4);
        auto [writer, why] = AudioFileWriter::open(file.handle(), format, fileRate, channels, rate / 4, tags);
        QVERIFY2(writer, qPrintable(why));
        QCOMPARE(writer->tagsLeftOut(), leftOut);
        QCOMPARE(writer->write(sound.data(), rate / 4), QString());
        QCOMPARE(writer->close(), QString());

        ::lseek(file.handle(), 0, SEEK_SET);
        SF_INFO info{};
        SNDFILE *sf = sf_open_fd(::dup(file.handle()), SFM_READ, &info, SF_TRUE);
        QVERIFY(sf);
        const char *readTitle = sf_get_string(sf, SF_STR_TITLE);
        const char *readCopyright = sf_get_string(sf, rowOf(format).copyrightField);
        // libsndfile hands an ID3 text back in the frame's own Latin-1.
        const QString titleBack = !readTitle            ? QString()
                                  : rowOf(format).latin1Tags ? QString::fromLatin1(readTitle)
                                                             : QString::fromUtf8(readTitle);
        const QString copyrightBack = readCopyright ? QString::fromUtf8(readCopyright) : QString();
        sf_close(sf);
        QCOMPARE(titleBack, leftOut.isEmpty() ? title : QString());
        QCOMPARE(copyrightBack, tags.copyright);
        QCOMPARE(info.frames, sf_count_t(rate / 4));
    }
};

QTEST_GUILESS_MAIN(AudioFileWriterTest)
#include "tst_audiofilewriter.moc"
