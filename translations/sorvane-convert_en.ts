<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>CommandLine</name>
    <message>
        <source>%1 には値が必要です</source>
        <translation>%1 needs a value</translation>
    </message>
    <message>
        <source>%1 は値をとりません</source>
        <translation>%1 takes no value</translation>
    </message>
    <message>
        <source>不明なオプション %1</source>
        <translation>unknown option %1</translation>
    </message>
    <message>
        <source>%1 の値 &apos;%2&apos; は使えません</source>
        <translation>%1 cannot be &apos;%2&apos;</translation>
    </message>
    <message>
        <source>--list と MIDI ファイルは一緒に指定できません</source>
        <translation>--list and MIDI files cannot be given together</translation>
    </message>
    <message>
        <source>--list には -o NAME.%1 が必要です</source>
        <translation>--list needs -o NAME.%1</translation>
    </message>
    <message>
        <source>MIDI ファイルが指定されていません</source>
        <translation>no MIDI file given</translation>
    </message>
    <message>
        <source>-o %1 はフォルダーではありません: 入力が複数のときは -o DIR/ を指定してください</source>
        <translation>-o %1 is not a folder: with several inputs, give -o DIR/</translation>
    </message>
    <message>
        <source>--format %1 と -o %2 の拡張子が合いません: どちらかを変えてください</source>
        <translation>--format %1 and the extension of -o %2 disagree: change one of them</translation>
    </message>
    <message>
        <source>%1 に --bits %2 は使えません</source>
        <translation>%1 cannot take --bits %2</translation>
    </message>
    <message>
        <source>使い方: sorvane-convert [OPTION]... FILE...
  または: sorvane-convert [OPTION]... --list LIST.txt -o NAME.wav
詳しくは &apos;sorvane-convert --help&apos; を実行してください。
</source>
        <translation>Usage: sorvane-convert [OPTION]... FILE...
  or:  sorvane-convert [OPTION]... --list LIST.txt -o NAME.wav
Try &apos;sorvane-convert --help&apos; for more information.
</translation>
    </message>
    <message>
        <source>使い方: sorvane-convert [OPTION]... FILE...
  または: sorvane-convert [OPTION]... --list LIST.txt -o NAME.wav
MIDI ファイルを FluidSynth で演奏し、WAV、FLAC または Ogg Vorbis のファイルにします。
song.mid は、-o がなければ、そのそばの song.wav になります。

出力:
  -o FILE              入力が一つのとき、FILE に書きます (形式は FILE の
                       拡張子 .wav, .flac, .ogg のとおり)
  -o DIR/              各入力を DIR の中に、入力の名前で書きます
                       (末尾が / か、既にあるフォルダーのとき)
      --list LIST.txt  リストファイルの MIDI ファイルを、ウィンドウの一括録音と
                       同じく -o NAME.wav から NAME00.wav, NAME01.wav, ... に書きます
  -f, --force          既にあるファイルを置き換えます

速さと音源:
  -j, --jobs N         同時に N 個まで変換します (既定: コア数; 多くてもコア数の
                       4 倍と、開けるファイルの数に収まる数まで)
      --real-time      ウィンドウと同じく、演奏しながら録音します
      --device         録音デバイスから録音します (--real-time を含みます)

音:
      --soundfont FILE   使う SoundFont (.sf2)
      --format wav|flac|ogg  ファイル形式 (既定: -o FILE の拡張子、なければ wav;
                         -o FILE の拡張子と違う形式は指定できません)
      --bits 16|24|32    サンプルのビット数 (既定: 16; 32 は WAV の浮動小数点)
      --rate 44100|48000 サンプリング周波数 (既定: 44100)
      --normalize        最大ピークを -1 dBFS にそろえます
      --mode auto|gm|gs|xg  音源モード: バンクセレクトの読み方 (既定: auto = ファイルの
                         先頭の GM/GM2/GS/XG リセットのとおり、なければ GS)
      --reverb 0..1      リバーブの量 (0 で切ります; 既定: 0.9)
      --chorus 0..1      コーラスの量 (0 で切ります; 既定: 0.5)
      --polyphony N      最大同時発音数 (16 から 4096; 既定: 256)

メッセージ:
  -q, --quiet          進み具合を表示しません
      --help           このヘルプを表示して終了します
      --version        バージョンを表示して終了します

終了ステータス:
  0    すべてのファイルを作りました
  1    作れなかったファイルがあります (エラー、または -f なしで既にあるファイル)
  2    コマンドラインが正しくありません
  129, 130, 143  SIGHUP, SIGINT, SIGTERM で中断しました (128 + シグナル番号);
       実時間の録音はそこまでを保存し、高速変換は作りかけのファイルを残しません

詳しくは man sorvane-convert を見てください。
</source>
        <translation>Usage: sorvane-convert [OPTION]... FILE...
  or:  sorvane-convert [OPTION]... --list LIST.txt -o NAME.wav
Plays MIDI files with FluidSynth and makes WAV, FLAC or Ogg Vorbis files of them.
Without -o, song.mid becomes song.wav beside it.

Output:
  -o FILE              with one input, write FILE (in the format its
                       extension .wav, .flac or .ogg names)
  -o DIR/              write each input into DIR, under the input&apos;s name
                       (when it ends in / or is a folder that exists)
      --list LIST.txt  write the MIDI files of a list file, as the window&apos;s
                       batch does, from -o NAME.wav into NAME00.wav, NAME01.wav, ...
  -f, --force          replace files that exist

Speed and sound source:
  -j, --jobs N         convert up to N files at once (default: the number of
                       cores; at most 4 times the cores, and what the open
                       files limit holds)
      --real-time      record while playing, as the window does
      --device         record the recording device (implies --real-time)

Sound:
      --soundfont FILE   the SoundFont (.sf2) to use
      --format wav|flac|ogg  file format (default: -o FILE&apos;s extension, else wav;
                         a format other than -o FILE&apos;s extension is refused)
      --bits 16|24|32    bits per sample (default: 16; 32 is WAV floating point)
      --rate 44100|48000 sample rate (default: 44100)
      --normalize        bring the highest peak to -1 dBFS
      --mode auto|gm|gs|xg  synthesizer mode: how bank selects are read (default:
                         auto = as the GM/GM2/GS/XG reset at the file&apos;s start says,
                         else GS)
      --reverb 0..1      reverb amount (0 turns it off; default: 0.9)
      --chorus 0..1      chorus amount (0 turns it off; default: 0.5)
      --polyphony N      most notes sounding at once (16 to 4096; default: 256)

Messages:
  -q, --quiet          do not show progress
      --help           show this help and exit
      --version        show the version and exit

Exit status:
  0    every file was made
  1    some file was not made (an error, or a file that exists without -f)
  2    the command line is wrong
  129, 130, 143  stopped by SIGHUP, SIGINT, SIGTERM (128 + the signal&apos;s number);
       a real-time recording keeps what it recorded, a fast conversion
       leaves no half-made file

See man sorvane-convert for more.
</translation>
    </message>
</context>
<context>
    <name>CommandLineMain</name>
    <message>
        <source>フォルダー %1 を作れません (%2)</source>
        <translation>cannot make the folder %1 (%2)</translation>
    </message>
    <message>
        <source>同時に %1 個まで変換します (%2まで)</source>
        <translation>converting up to %1 files at once (%2)</translation>
    </message>
    <message>
        <source>-j %1 は多すぎるため、</source>
        <translation>-j %1 is too many: </translation>
    </message>
    <message>
        <source>録音リスト %1 は空です: 作るファイルはありません</source>
        <translation>the recording list %1 is empty: no file to make</translation>
    </message>
    <message>
        <source>中止しました</source>
        <translation>Stopped</translation>
    </message>
</context>
<context>
    <name>Console</name>
    <message>
        <source> 残り約 %1:%2</source>
        <translation> about %1:%2 left</translation>
    </message>
</context>
<context>
    <name>ConversionRun</name>
    <message>
        <source>%1 は、ほかの MIDI ファイルから作るファイルと同じ名前のため作りません</source>
        <translation>%1 is not made: another MIDI file makes a file of the same name</translation>
    </message>
    <message>
        <source>%1 は既にあるため置き換えません (置き換えるには -f を指定してください)</source>
        <translation>%1 exists and is not replaced (give -f to replace it)</translation>
    </message>
</context>
<context>
    <name>JobLimit</name>
    <message>
        <source>コア数 %1 の 4 倍</source>
        <translation>4 times the %1 cores</translation>
    </message>
    <message>
        <source>開けるファイルの数の上限 %1 に収まる数</source>
        <translation>what the limit of %1 open files holds</translation>
    </message>
</context>
</TS>
