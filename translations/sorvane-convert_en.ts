<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>AudioFileWriter</name>
    <message>
        <source>ファイルは既に閉じています</source>
        <translation>the file is already closed</translation>
    </message>
    <message>
        <source>WAV ファイルの大きさの上限 (4 GiB) に達しました</source>
        <translation>the WAV file reached its size limit (4 GiB)</translation>
    </message>
    <message>
        <source>ヘッダーを書き込めません</source>
        <translation>cannot write the header</translation>
    </message>
    <message>
        <source>ファイルの終わりを書き込めません (%1 フレーム中 %2 フレーム)</source>
        <translation>cannot write the end of the file (%2 of %1 frames)</translation>
    </message>
    <message>
        <source>曲名</source>
        <translation>title</translation>
    </message>
    <message>
        <source>著作権表示</source>
        <translation>copyright</translation>
    </message>
    <message>
        <source>と</source>
        <translation> and </translation>
    </message>
    <message>
        <source>%1 は %2 Hz でしか作れません</source>
        <translation>%1 can only be made at %2 Hz</translation>
    </message>
    <message>
        <source>%1 の品質 %2 を設定できません (%3)</source>
        <translation>cannot set the quality %2 of %1 (%3)</translation>
    </message>
    <message>
        <source>ループの位置を書き込めません</source>
        <translation>cannot write the loop&apos;s position</translation>
    </message>
    <message>
        <source>%1 のファイルにはループの位置を書く場所がありません</source>
        <translation>a %1 file has no place for a loop&apos;s position</translation>
    </message>
</context>
<context>
    <name>CaptureStream</name>
    <message>
        <source>録音デバイス %1 が見つかりません</source>
        <translation>recording device %1 not found</translation>
    </message>
    <message>
        <source>録音デバイス %1 から録音できません (%2)</source>
        <translation>cannot record from recording device %1 (%2)</translation>
    </message>
    <message>
        <source>別の録音デバイスに切り替えられました</source>
        <translation>another recording device was switched in</translation>
    </message>
</context>
<context>
    <name>CollectionReport</name>
    <message>
        <source>レポート %1 を開けません (%2)</source>
        <translation>cannot open the report %1 (%2)</translation>
    </message>
    <message>
        <source>レポート %1 に書けません (%2)</source>
        <translation>cannot write to the report %1 (%2)</translation>
    </message>
</context>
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
        <source>--loops と --loop-file は一緒に指定できません</source>
        <translation>--loops and --loop-file cannot be given together</translation>
    </message>
    <message>
        <source>--loop-file と --device は一緒に指定できません</source>
        <translation>--loop-file and --device cannot be given together</translation>
    </message>
    <message>
        <source>標準入力 (-) は一度しか読めません</source>
        <translation>standard input (-) can be read only once</translation>
    </message>
    <message>
        <source>標準入力 (-) から読むときは -o FILE か -o - を指定してください</source>
        <translation>reading standard input (-) needs -o FILE or -o -</translation>
    </message>
    <message>
        <source>--list の出力は標準出力 (-o -) にできません</source>
        <translation>--list cannot write to standard output (-o -)</translation>
    </message>
    <message>
        <source>標準出力 (-o -) には一つのファイルしか書けません: --stems と --stems-only は -o FILE か -o DIR/ と使ってください</source>
        <translation>standard output (-o -) takes one file only: use --stems and --stems-only with -o FILE or -o DIR/</translation>
    </message>
    <message>
        <source>%1 に --quality は使えません: Ogg Vorbis, Opus, MP3 だけのものです</source>
        <translation>%1 cannot take --quality: it is for Ogg Vorbis, Opus and MP3 only</translation>
    </message>
    <message>
        <source>%1 は %2 Hz でしか作れません: --rate %3 は使えません</source>
        <translation>%1 can only be made at %2 Hz: --rate %3 cannot be used</translation>
    </message>
    <message>
        <source>--loop-file と --fade は一緒に指定できません: ループ用のファイルはループの終わりで終わり、フェードアウトしません</source>
        <translation>--loop-file and --fade cannot be given together: a loop-ready file ends where its loop ends, without a fade</translation>
    </message>
    <message>
        <source>--loop-file と --tail は一緒に指定できません: ループ用のファイルはループの終わりで終わります</source>
        <translation>--loop-file and --tail cannot be given together: a loop-ready file ends where its loop ends</translation>
    </message>
    <message>
        <source>--report %1 は標準出力です: -o - の音声に報告が混ざるため、別のファイルを指定してください</source>
        <translation>--report %1 is the standard output: the report would be mixed into the audio that -o - writes there; give another file</translation>
    </message>
    <message>
        <source>%1 に --loop-file は使えません: ループの位置を書けるのは WAV, FLAC, Ogg Vorbis のファイルだけです</source>
        <translation>%1 cannot take --loop-file: only WAV, FLAC and Ogg Vorbis files hold a loop&apos;s position</translation>
    </message>
    <message>
        <source>%1 の値 &apos;%2&apos; は使えません (使える値: %3)</source>
        <translation>%1 cannot be &apos;%2&apos; (it takes %3)</translation>
    </message>
    <message>
        <source>%1 の値 &apos;%2&apos; は使えません (使える値: 1 以上の整数)</source>
        <translation>%1 cannot be &apos;%2&apos; (it takes a whole number of 1 or more)</translation>
    </message>
    <message>
        <source>出力:</source>
        <translation>Output:</translation>
    </message>
    <message>
        <source>入力が一つのとき、FILE に書きます (形式は FILE の拡張子 .wav, .flac, .ogg, .opus, .mp3 のとおり)</source>
        <translation>with one input, write FILE (in the format its extension .wav, .flac, .ogg, .opus or .mp3 names)</translation>
    </message>
    <message>
        <source>各入力を DIR の中に、入力の名前で書きます (末尾が / か、既にあるフォルダーのとき)</source>
        <translation>write each input into DIR, under the input&apos;s name (when it ends in / or is a folder that exists)</translation>
    </message>
    <message>
        <source>リストファイルの MIDI ファイルを、ウィンドウの一括録音と同じく -o NAME.wav から NAME00.wav, NAME01.wav, ... に書きます</source>
        <translation>write the MIDI files of a list file, as the window&apos;s batch does, from -o NAME.wav into NAME00.wav, NAME01.wav, ...</translation>
    </message>
    <message>
        <source>既にあるファイルを置き換えます</source>
        <translation>replace files that exist</translation>
    </message>
    <message>
        <source>入力に - を指定すると、標準入力から MIDI ファイルを読みます</source>
        <translation>an input of - reads the MIDI file from standard input</translation>
    </message>
    <message>
        <source>できたファイルを標準出力に書きます (形式は --format)</source>
        <translation>write the file made to standard output (in the --format)</translation>
    </message>
    <message>
        <source>多数のファイル:</source>
        <translation>Many files:</translation>
    </message>
    <message>
        <source>既にある出力は作り終えたものとして飛ばします (中断した変換を同じコマンドでやり直すと、足りないものだけを作ります)</source>
        <translation>skip outputs that exist, as already made (running a stopped conversion&apos;s command again makes only what is missing)</translation>
    </message>
    <message>
        <source>入力ごとに結果を JSON の 1 行で FILE に追記します (状態、長さ、音符数、ピーク、ラウドネス、警告; -o - のときは標準出力でないファイル)</source>
        <translation>append each input&apos;s result to FILE as one line of JSON (status, length, notes, peak, loudness, warnings; with -o -, a file other than the standard output)</translation>
    </message>
    <message>
        <source>警告 (無音、音割れ、発音数不足など) のあるファイルを失敗とします</source>
        <translation>count a file with warnings (silence, clipping, notes beyond the polyphony...) as failed</translation>
    </message>
    <message>
        <source>速さと音源:</source>
        <translation>Speed and sound source:</translation>
    </message>
    <message>
        <source>同時に N 個まで変換します (既定: コア数; 多くてもコア数の 4 倍と、開けるファイルの数に収まる数まで)</source>
        <translation>convert up to N files at once (default: the number of cores; at most 4 times the cores, and what the open files limit holds)</translation>
    </message>
    <message>
        <source>ウィンドウと同じく、演奏しながら録音します</source>
        <translation>record while playing, as the window does</translation>
    </message>
    <message>
        <source>録音デバイスから録音します (--real-time を含みます)</source>
        <translation>record the recording device (implies --real-time)</translation>
    </message>
    <message>
        <source>音:</source>
        <translation>Sound:</translation>
    </message>
    <message>
        <source>曲の終わりとループ:</source>
        <translation>End of the piece and loops:</translation>
    </message>
    <message>
        <source>メッセージ:</source>
        <translation>Messages:</translation>
    </message>
    <message>
        <source>進み具合を表示しません</source>
        <translation>do not show progress</translation>
    </message>
    <message>
        <source>このヘルプを表示して終了します</source>
        <translation>show this help and exit</translation>
    </message>
    <message>
        <source>バージョンを表示して終了します</source>
        <translation>show the version and exit</translation>
    </message>
    <message>
        <source>使い方: sorvane-convert [OPTION]... FILE...
  または: sorvane-convert [OPTION]... --list LIST.txt -o NAME.wav
</source>
        <translation>Usage: sorvane-convert [OPTION]... FILE...
  or:  sorvane-convert [OPTION]... --list LIST.txt -o NAME.wav
</translation>
    </message>
    <message>
        <source>MIDI ファイルを FluidSynth で演奏し、WAV、FLAC、Ogg Vorbis、Opus または MP3 のファイルにします。</source>
        <translation>Plays MIDI files with FluidSynth and makes WAV, FLAC, Ogg Vorbis, Opus or MP3 files of them.</translation>
    </message>
    <message>
        <source>song.mid は、-o がなければ、そのそばの song.wav になります。
</source>
        <translation>Without -o, song.mid becomes song.wav beside it.
</translation>
    </message>
    <message>
        <source>終了ステータス:
  0    すべてのファイルを作りました
  1    作れなかったファイルがあります (エラー、または -f なしで既にある
       ファイル; --strict では警告も)
  2    コマンドラインが正しくありません
  129, 130, 143  SIGHUP, SIGINT, SIGTERM で中断しました (128 + シグナル番号);
       実時間の録音はそこまでを保存し、高速変換は作りかけのファイルを
       残しません

詳しくは man sorvane-convert を見てください。
</source>
        <translation>Exit status:
  0    every file was made
  1    some file was not made (an error, or a file that exists without -f;
       with --strict, a warning too)
  2    the command line is wrong
  129, 130, 143  stopped by SIGHUP, SIGINT, SIGTERM (128 + the signal&apos;s number);
       a real-time recording keeps what it recorded, a fast conversion
       leaves no half-made file

See man sorvane-convert for more.
</translation>
    </message>
    <message>
        <source>パート (チャンネル CH は 1 から 16):</source>
        <translation>Parts (channels CH 1 to 16):</translation>
    </message>
    <message>
        <source>--to %1 は --from %2 より後にしてください</source>
        <translation>--to %1 must come after --from %2</translation>
    </message>
    <message>
        <source>--every は --clips と使ってください</source>
        <translation>--every is used with --clips</translation>
    </message>
    <message>
        <source>標準出力 (-o -) には一つのファイルしか書けません: --clips は -o FILE か -o DIR/ と使ってください</source>
        <translation>Only one file can be written to the standard output (-o -): use --clips with -o FILE or -o DIR/</translation>
    </message>
    <message>
        <source>曲の範囲と速さ:</source>
        <translation>Part of the piece and tempo:</translation>
    </message>
    <message>
        <source>%1 秒; 90、1:30、1:30.5 のように秒か 分:秒 で</source>
        <translation>%1 seconds, written as seconds or min:sec, as in 90, 1:30, 1:30.5</translation>
    </message>
</context>
<context>
    <name>CommandLineMain</name>
    <message>
        <source>フォルダー %1 を作れません (%2)</source>
        <translation>cannot make the folder %1 (%2)</translation>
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
    <message numerus="yes">
        <source>同時に %n 個まで変換します (%1まで)</source>
        <translation>
            <numerusform>converting up to %n file at once (%1)</numerusform>
            <numerusform>converting up to %n files at once (%1)</numerusform>
        </translation>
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
    <message>
        <source>%1 は警告があるため失敗とします (--strict)</source>
        <translation>%1 has warnings and counts as failed (--strict)</translation>
    </message>
    <message>
        <source>%1 はレポート %2 で完成していないとされているため、作り直します</source>
        <translation>%1 is not finished according to the report %2: it is made again</translation>
    </message>
</context>
<context>
    <name>FileFormats</name>
    <message>
        <source>WAV 16 ビット</source>
        <translation>WAV 16-bit</translation>
    </message>
    <message>
        <source>WAV 24 ビット</source>
        <translation>WAV 24-bit</translation>
    </message>
    <message>
        <source>WAV 32 ビット浮動小数点</source>
        <translation>WAV 32-bit floating point</translation>
    </message>
    <message>
        <source>FLAC 16 ビット</source>
        <translation>FLAC 16-bit</translation>
    </message>
    <message>
        <source>FLAC 24 ビット</source>
        <translation>FLAC 24-bit</translation>
    </message>
</context>
<context>
    <name>FileNames</name>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>ファイル %1 には拡張子がないため、形式を選べません (作れるのは %2)</source>
        <translation>file %1 has no extension, so its format cannot be chosen (the formats made: %2)</translation>
    </message>
    <message>
        <source>ファイル %1 の拡張子 .%2 の形式は作れません (作れるのは %3)</source>
        <translation>file %1: no format is made with the extension .%2 (the formats made: %3)</translation>
    </message>
</context>
<context>
    <name>InputCheck</name>
    <message>
        <source>入力を出力のモニターにしてください (例: pactl set-default-source &quot;$(pactl get-default-sink).monitor&quot;)。または 編集 › シンセサイザーの音を録音 を選んでください。</source>
        <translation>Make the input the monitor of the output (for example: pactl set-default-source &quot;$(pactl get-default-sink).monitor&quot;), or record the synthesizer&apos;s own sound.</translation>
    </message>
    <message>
        <source>録音デバイス %1 に音楽が届いていません (無音のままです)。%2</source>
        <translation>The music does not reach recording device %1 (it stays silent). %2</translation>
    </message>
    <message>
        <source>録音デバイス %1 の音が音楽と合いません (マイクなど別の音を録音しています)。%2</source>
        <translation>What recording device %1 hears does not match the music (it records something else, such as a microphone). %2</translation>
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
<context>
    <name>ListExport</name>
    <message>
        <source>ストリームへの書き込みエラー: ファイル %1 (%2)</source>
        <translation>error writing to the stream: file %1 (%2)</translation>
    </message>
    <message>
        <source>ファイル %1 を作成できません</source>
        <translation>cannot create file %1</translation>
    </message>
</context>
<context>
    <name>ListImport</name>
    <message>
        <source>フォルダ %1 を読み込めません (%2)</source>
        <translation>cannot read folder %1 (%2)</translation>
    </message>
    <message>
        <source>ファイル %1 が見つかりません</source>
        <translation>file %1 not found</translation>
    </message>
    <message>
        <source>ファイル %1 を読み込めません (%2)</source>
        <translation>cannot read file %1 (%2)</translation>
    </message>
    <message>
        <source>ファイル %1 は録音リストとして読み込めません: %2</source>
        <translation>file %1 cannot be read as a recording list: %2</translation>
    </message>
    <message>
        <source>通常のファイルではありません</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>大きすぎます</source>
        <translation>too large</translation>
    </message>
    <message>
        <source>NUL 文字を含んでいます</source>
        <translation>it contains a NUL character</translation>
    </message>
</context>
<context>
    <name>LoopComments</name>
    <message>
        <source>ループの位置を書き込めません</source>
        <translation>cannot write the loop&apos;s position</translation>
    </message>
</context>
<context>
    <name>LoudnessMeter</name>
    <message>
        <source>音量を測れません（%1 チャンネル、%2 Hz）。</source>
        <translation>cannot measure the loudness (%1 channels, %2 Hz)</translation>
    </message>
</context>
<context>
    <name>MidiFile</name>
    <message>
        <source>演奏時間が %1 時間 %2 分あり、%3 時間を超えています</source>
        <translation>it plays for %1 h %2 min, more than %3 hours</translation>
    </message>
    <message>
        <source>ファイルが空です</source>
        <translation>the file is empty</translation>
    </message>
    <message>
        <source>ヘッダーが途中で切れています</source>
        <translation>the header is cut short</translation>
    </message>
    <message>
        <source>ヘッダーが壊れています</source>
        <translation>the header is damaged</translation>
    </message>
    <message>
        <source>トラックがありません</source>
        <translation>there is no track</translation>
    </message>
    <message>
        <source>再生するものが何もありません</source>
        <translation>there is nothing to play</translation>
    </message>
    <message>
        <source>トラックが途中で切れています</source>
        <translation>a track is cut short</translation>
    </message>
    <message>
        <source>ステータスバイトのないイベントがあります</source>
        <translation>an event has no status byte</translation>
    </message>
    <message>
        <source>イベントのデータが壊れています</source>
        <translation>the data of an event is damaged</translation>
    </message>
    <message>
        <source>ファイル %1 が見つかりません</source>
        <translation>file %1 not found</translation>
    </message>
    <message>
        <source>ファイル %1 を開けません (%2)</source>
        <translation>cannot open file %1 (%2)</translation>
    </message>
    <message>
        <source>ファイル %1 を再生できません: %2</source>
        <translation>cannot play file %1: %2</translation>
    </message>
    <message>
        <source>通常のファイルではありません</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>ファイル %1 は MIDI ファイルとして大きすぎます</source>
        <translation>file %1 is too large for a MIDI file</translation>
    </message>
    <message>
        <source>ファイル %1 の読み込みを中止しました</source>
        <translation>reading file %1 was stopped</translation>
    </message>
    <message>
        <source>読み込みを中止しました</source>
        <translation>reading was stopped</translation>
    </message>
    <message>
        <source>MIDI ファイルではありません</source>
        <translation>not a MIDI file</translation>
    </message>
</context>
<context>
    <name>MidiTrackMerge</name>
    <message>
        <source>時間単位が 0 です</source>
        <translation>the time division is 0</translation>
    </message>
</context>
<context>
    <name>Music</name>
    <message>
        <source>ファイル %1 のトラックの終わりは最後の音の %2 秒後にあるため、音が消えたところで録音を終えます</source>
        <translation>the tracks of file %1 end %2 seconds after the last note: the recording ends once the sound has died away</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>ファイル %1 に含まれる音色バンクは途中で切れているため、選んだサウンドフォントで再生します</source>
        <translation>the instrument bank inside file %1 is cut short, so it is played with the chosen soundfonts</translation>
    </message>
    <message numerus="yes">
        <source>%n 個がありません</source>
        <translation>
            <numerusform>%n missing</numerusform>
            <numerusform>%n missing</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 個が途中で切れています</source>
        <translation>
            <numerusform>%n cut short</numerusform>
            <numerusform>%n cut short</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>ファイル %1 は壊れています (トラック %n 個のうち %2)。読めたところまで再生し、鳴り続ける音はそこで止めます</source>
        <translation>
            <numerusform>file %1 is damaged (of %n track, %2): it is played as far as it could be read, and notes still sounding stop there</numerusform>
            <numerusform>file %1 is damaged (of %n tracks, %2): it is played as far as it could be read, and notes still sounding stop there</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>MusicRange</name>
    <message>
        <source>ファイル %1 の曲は %2 で終わるため、始まり (--from) の %3 からは変換できません</source>
        <translation>The music of %1 ends at %2: it cannot start at %3 (the start, --from)</translation>
    </message>
    <message>
        <source>ファイル %1: 範囲の終わり (--to) %2 が始まり (--from) %3 より後ではありません</source>
        <translation>%1: the end of the part (--to) %2 does not come after its start (--from) %3</translation>
    </message>
</context>
<context>
    <name>Normalizer</name>
    <message>
        <source>中止しました</source>
        <translation>Stopped</translation>
    </message>
</context>
<context>
    <name>PlaybackStream</name>
    <message>
        <source>サウンドサーバーで再生できません (%1)</source>
        <translation>cannot play through the sound server (%1)</translation>
    </message>
    <message>
        <source>出力デバイスが音を受け取らなくなりました</source>
        <translation>the output device stopped taking sound</translation>
    </message>
    <message>
        <source>出力デバイスが最後まで再生しませんでした</source>
        <translation>the output device did not play to the end</translation>
    </message>
</context>
<context>
    <name>RecordingList</name>
    <message>
        <source>リストのインデックスが範囲を超えています (%1)</source>
        <translation>list index out of range (%1)</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>使う SoundFont (.sf2, .sf3) か DLS (.dls); 繰り返すと、音色を最初に持つファイルから取ります (既定: システムの既定の SoundFont)</source>
        <translation>the SoundFont (.sf2, .sf3) or DLS (.dls) to use; given again, each instrument comes from the first file that has it (default: the system&apos;s default SoundFont)</translation>
    </message>
    <message>
        <source>音源モード: バンクセレクトの読み方 (既定: %default = ファイルの先頭の GM/GM2/GS/XG リセットのとおり、なければ GS)</source>
        <translation>synthesizer mode: how bank selects are read (default: %default = as the GM/GM2/GS/XG reset at the file&apos;s start says, else GS)</translation>
    </message>
    <message>
        <source>リバーブの量 (0 で切ります; 既定: %default)</source>
        <translation>reverb amount (0 turns it off; default: %default)</translation>
    </message>
    <message>
        <source>コーラスの量 (0 で切ります; 既定: %default)</source>
        <translation>chorus amount (0 turns it off; default: %default)</translation>
    </message>
    <message>
        <source>最大同時発音数 (%range; 既定: %default)</source>
        <translation>most notes sounding at once (%range; default: %default)</translation>
    </message>
    <message>
        <source>ファイル形式 (既定: -o FILE の拡張子、なければ %default; -o FILE の拡張子と違う形式は指定できません)</source>
        <translation>file format (default: -o FILE&apos;s extension, else %default; a format other than -o FILE&apos;s extension is refused)</translation>
    </message>
    <message>
        <source>サンプルのビット数 (既定: %default; 32 は WAV の浮動小数点)</source>
        <translation>bits per sample (default: %default; 32 is WAV floating point)</translation>
    </message>
    <message>
        <source>Ogg Vorbis, Opus, MP3 の品質 (10 が最良; 既定: Ogg 4 ≈ 128 kbps, Opus 6 = 128 kbps, MP3 8 = VBR V2 ≈ 190 kbps)</source>
        <translation>quality of Ogg Vorbis, Opus, MP3 (10 is best; default: Ogg 4 ≈ 128 kbps, Opus 6 = 128 kbps, MP3 8 = VBR V2 ≈ 190 kbps)</translation>
    </message>
    <message>
        <source>サンプリング周波数 (既定: %default; Opus は 48000 のみ)</source>
        <translation>sample rate (default: %default; Opus only 48000)</translation>
    </message>
    <message>
        <source>最大ピークを -1 dBFS にそろえます</source>
        <translation>bring the highest peak to -1 dBFS</translation>
    </message>
    <message>
        <source>ミックスのそばに、音のある MIDI チャンネルごとのファイルも作ります (song (ch01 Acoustic Grand Piano).wav, ...; リバーブとコーラスも各チャンネルの分を含み、足すとミックスになります)</source>
        <translation>beside the mix, also make a file for each MIDI channel that sounds (song (ch01 Acoustic Grand Piano).wav, ...; each holds its channel&apos;s reverb and chorus too, and together they add up to the mix)</translation>
    </message>
    <message>
        <source>チャンネルごとのファイルだけを作り、ミックスは作りません</source>
        <translation>make only the files of the channels, not the mix</translation>
    </message>
    <message>
        <source>最後の音が終わってから SECONDS 秒 (%range) で終えます (既定: 音が消えるまで; トラックの終わりより前には終えません)</source>
        <translation>end SECONDS seconds (%range) after the last note ends (default: when the sound dies away; never before the end of the track)</translation>
    </message>
    <message>
        <source>ファイルの最後の SECONDS 秒 (%range) をフェードアウトします</source>
        <translation>fade out the file&apos;s last SECONDS seconds (%range)</translation>
    </message>
    <message>
        <source>ファイルのループ (コントロールチェンジ 111、116/117、マーカー loopStart/loopEnd) を N 回 (%range) 繰り返し、--fade の秒数でフェードアウトします (既定: ループの印は無視します)</source>
        <translation>play the file&apos;s loop (control change 111, 116/117, markers loopStart/loopEnd) N times (%range), then fade out over --fade&apos;s seconds (default: loop marks are ignored)</translation>
    </message>
    <message>
        <source>イントロとループ 1 回分を作り、ループの位置を書きます (WAV: smpl チャンク、FLAC と Ogg: LOOPSTART と LOOPLENGTH; ループの終わりで鳴り続ける音は始まりに重ねます; Opus と MP3 には書けず、--fade と --tail とは使えません)</source>
        <translation>make the intro and one pass of the loop, and write the loop&apos;s position (WAV: smpl chunk, FLAC and Ogg: LOOPSTART and LOOPLENGTH; notes still sounding at the loop&apos;s end are laid over its start; not for Opus and MP3, nor with --fade or --tail)</translation>
    </message>
    <message>
        <source>%1 から %2</source>
        <translation>%1 to %2</translation>
    </message>
    <message>
        <source>音質: 音色のサンプルの補間 (既定: %default; 7th が最良で最も重く、none が最も速い)</source>
        <translation>sound quality: how samples are interpolated (default: %default; 7th is the best and dearest, none the fastest)</translation>
    </message>
    <message>
        <source>ラウドネスを LUFS にそろえます (%range、例: -14, -16, -23; ピークが -1 dBFS を超えるファイルはリミッターでトゥルーピークを -1 dBTP 以下に保ち、レポートの limited_db に下げた dB を書きます)</source>
        <translation>bring the loudness to LUFS (%range, e.g. -14, -16, -23; where the peaks would pass -1 dBFS, a limiter keeps the true peak at or below -1 dBTP, and the report&apos;s limited_db says by how many dB)</translation>
    </message>
    <message>
        <source>チャンネル CH の音 (リバーブとコーラスの分も) を DB デシベル (-60 から 24) 大きく、負なら小さくします; コンマで区切って複数 (例: --gain 1=-6,10=3)</source>
        <translation>make channel CH (its reverb and chorus too) DB decibels (-60 to 24) louder, or quieter when negative; several separated by commas (e.g. --gain 1=-6,10=3)</translation>
    </message>
    <message>
        <source>チャンネル CH を音色 N (0 から 127、報告と同じ番号) で鳴らします; ファイルのプログラムチェンジ、バンクセレクト、リセットでは変わりません (ドラムのチャンネルではドラムキット N; 例: --program 1=0,2=40)</source>
        <translation>play channel CH with program N (0 to 127, numbered as the report names presets); the file&apos;s program changes, bank selects and resets do not change it (on a drum channel, kit N; e.g. --program 1=0,2=40)</translation>
    </message>
    <message>
        <source>すべてのドラムのチャンネルをドラムキット N (%range; 0 がスタンダード) で鳴らします; ファイルのプログラムチェンジとリセットでは変わりません</source>
        <translation>play every drum channel with drum kit N (%range; 0 is the standard kit); the file&apos;s program changes and resets do not change it</translation>
    </message>
    <message>
        <source>旋律のチャンネルの音符を N 半音 (%range) 上げ、負なら下げます; ドラムはそのまま、0 から 127 の外に出る音符は鳴らしません (既定: %default)</source>
        <translation>move the notes of the melodic channels N semitones (%range) up, or down when negative; drums stay as they are, and notes moved outside 0 to 127 are left out (default: %default)</translation>
    </message>
    <message>
        <source>チャンネル CH (1 から 16、ステムの名前の chNN のとおり) を鳴らしません; コンマで区切って複数 (例: --mute 2,10)</source>
        <translation>silence channel CH (1 to 16, as the stems&apos; chNN name it); several separated by commas (e.g. --mute 2,10)</translation>
    </message>
    <message>
        <source>チャンネル CH だけを (リバーブとコーラスの分も) 鳴らします; コンマで区切って複数 (例: --solo 1,10)</source>
        <translation>play channel CH alone (with its reverb and chorus); several separated by commas (e.g. --solo 1,10)</translation>
    </message>
    <message>
        <source>1 から 16 のチャンネル (1,2,10 のようにコンマで区切って)</source>
        <translation>channels 1 to 16, separated by commas as in 1,2,10</translation>
    </message>
    <message>
        <source>CH=値 (CH は 1 から 16 のチャンネル、値は %1 から %2; コンマで区切って複数)</source>
        <translation>CH=VALUE with CH a channel 1 to 16 and VALUE %1 to %2; several separated by commas</translation>
    </message>
    <message>
        <source>曲を PERCENT % の速さ (%range) で演奏します; 音の高さは変わりません (既定: %default)</source>
        <translation>play the music at PERCENT % of its speed (%range); the pitch stays (default: %default)</translation>
    </message>
    <message>
        <source>曲の TIME (秒か 分:秒; 例 90, 1:30.5) から変換します; それまでの音色やペダルなどは引き継ぎ、押さえたままの音も鳴ります (既定: 曲の始め)</source>
        <translation>convert from TIME of the music (seconds or min:sec; 90, 1:30.5); programs, pedals and the like set before are kept, and held notes sound (default: the start)</translation>
    </message>
    <message>
        <source>曲の TIME で音を離し、余韻は曲の終わりの設定のとおりにします (既定: 0、曲の終わりまで)</source>
        <translation>release every note at TIME of the music; the tail rings as the ending says (default: 0, to the end)</translation>
    </message>
    <message>
        <source>曲を LENGTH 秒 (%range) ずつのファイルに分けて作ります: song (0:00-0:10).wav, song (0:10-0:20).wav, ... (最後は曲の終わりまで)</source>
        <translation>make the piece as clips of LENGTH seconds (%range): song (0:00-0:10).wav, song (0:10-0:20).wav, ... (the last to the end)</translation>
    </message>
    <message>
        <source>--clips の始まりを STEP 秒 (%range) ごとにします (既定: LENGTH と同じ)</source>
        <translation>start a clip of --clips every STEP seconds (%range; default: LENGTH)</translation>
    </message>
</context>
<context>
    <name>SoundFontFile</name>
    <message>
        <source>壊れた SoundFont です: チャンク「%1」が「%2」からはみ出しています</source>
        <translation>damaged SoundFont: its chunk &apos;%1&apos; runs past the end of &apos;%2&apos;</translation>
    </message>
    <message>
        <source>壊れた DLS ファイルです: チャンク「%1」が「%2」からはみ出しています</source>
        <translation>damaged DLS file: its chunk &apos;%1&apos; runs past the end of &apos;%2&apos;</translation>
    </message>
    <message>
        <source>SoundFont が途中で切れています: %1 バイトのうち %2 バイトしかありません</source>
        <translation>truncated SoundFont: only %2 of its %1 bytes are there</translation>
    </message>
    <message>
        <source>DLS ファイルが途中で切れています: %1 バイトのうち %2 バイトしかありません</source>
        <translation>truncated DLS file: only %2 of its %1 bytes are there</translation>
    </message>
    <message>
        <source>壊れた SoundFont です: 「%1」がありません</source>
        <translation>damaged SoundFont: it has no &apos;%1&apos;</translation>
    </message>
    <message>
        <source>壊れた DLS ファイルです: 「%1」がありません</source>
        <translation>damaged DLS file: it has no &apos;%1&apos;</translation>
    </message>
    <message>
        <source>SoundFont でも DLS ファイルでもありません</source>
        <translation>neither a SoundFont nor a DLS file</translation>
    </message>
</context>
<context>
    <name>SoundFonts</name>
    <message>
        <source>通常のファイルではありません</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>サウンドフォント %1 がありません</source>
        <translation>soundfont %1 not found</translation>
    </message>
    <message>
        <source>サウンドフォント %1 を読み込めません (%2)</source>
        <translation>cannot load soundfont %1 (%2)</translation>
    </message>
    <message>
        <source>FluidSynth が読み込みを拒みました</source>
        <translation>FluidSynth refused to load it</translation>
    </message>
</context>
<context>
    <name>SoundServer</name>
    <message>
        <source>サウンドサーバーに接続できません (%1)</source>
        <translation>cannot connect to the sound server (%1)</translation>
    </message>
    <message>
        <source>既定の入力</source>
        <translation>the default input</translation>
    </message>
</context>
<context>
    <name>StandardStreams</name>
    <message>
        <source>標準入力を読めません (%1)</source>
        <translation>cannot read standard input (%1)</translation>
    </message>
    <message>
        <source>標準入力の MIDI ファイルが大きすぎます (%1 MB まで)</source>
        <translation>the MIDI file on standard input is too large (%1 MB at most)</translation>
    </message>
    <message>
        <source>標準入力を一時ファイル %1 に置けません (%2)</source>
        <translation>cannot put standard input into the temporary file %1 (%2)</translation>
    </message>
    <message>
        <source>%1 を読めません (%2)</source>
        <translation>cannot read %1 (%2)</translation>
    </message>
    <message>
        <source>標準出力に書けません (%1)</source>
        <translation>cannot write to standard output (%1)</translation>
    </message>
    <message>
        <source>標準入力が空です (MIDI ファイルが送られてきませんでした)</source>
        <translation>standard input is empty (no MIDI file came through it)</translation>
    </message>
    <message>
        <source>標準入力</source>
        <translation>standard input</translation>
    </message>
    <message>
        <source>標準出力</source>
        <translation>standard output</translation>
    </message>
</context>
<context>
    <name>StartupCleanup</name>
    <message>
        <source>終了しなかった実行の録音を %1 に保存しました</source>
        <translation>the take of a run that did not end was saved as %1</translation>
    </message>
    <message>
        <source>終了しなかった実行の、%1 への高速変換の途中のファイルを削除しました。もう一度変換できます</source>
        <translation>the half-made file of the fast conversion to %1, left by a run that did not end, was removed; it can be converted again</translation>
    </message>
</context>
<context>
    <name>StreamFolder</name>
    <message>
        <source>ほかのファイル (%1) があります</source>
        <translation>it holds other files (%1)</translation>
    </message>
    <message>
        <source>%1 はこのユーザーの通常のファイルではありません</source>
        <translation>%1 is not a regular file of this user&apos;s</translation>
    </message>
    <message>
        <source>一時フォルダー %1 を作れません (%2)</source>
        <translation>cannot make the temporary folder %1 (%2)</translation>
    </message>
    <message>
        <source>終了しなかった実行の一時フォルダー %1 を残しました: %2</source>
        <translation>the temporary folder %1 of a run that did not end was left as it is: %2</translation>
    </message>
</context>
<context>
    <name>Synthesizer</name>
    <message>
        <source>シンセサイザーを初期化できません</source>
        <translation>cannot set up the synthesizer</translation>
    </message>
    <message>
        <source>サウンドフォント %1 がありません</source>
        <translation>soundfont %1 not found</translation>
    </message>
    <message>
        <source>サウンドフォント %1 を読み込めません</source>
        <translation>cannot load soundfont %1</translation>
    </message>
    <message>
        <source>MIDI ファイルに含まれる音色バンクを読み込めません</source>
        <translation>cannot load the instrument bank inside the MIDI file</translation>
    </message>
</context>
<context>
    <name>TakeFile</name>
    <message>
        <source>ファイル %1 を作成できません (%2)</source>
        <translation>cannot create file %1 (%2)</translation>
    </message>
    <message>
        <source>通常のファイルではありません</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>一時ファイルを作れません: %1</source>
        <translation>cannot make a temporary file: %1</translation>
    </message>
    <message>
        <source>ファイルは既に閉じています</source>
        <translation>the file is already closed</translation>
    </message>
    <message>
        <source>%1。録音は一時ファイル %2 に残っています</source>
        <translation>%1. The recording is kept in the temporary file %2</translation>
    </message>
    <message>
        <source>%1。録音に名前を付けられません (%2)</source>
        <translation>%1. The recording cannot be given its name (%2)</translation>
    </message>
    <message>
        <source>%1。録音はファイル %2 に保存しました</source>
        <translation>%1. The recording was saved in file %2</translation>
    </message>
    <message>
        <source>一時ファイル %1 が別のものに置き換えられていました</source>
        <translation>the temporary file %1 had been replaced by something else</translation>
    </message>
    <message>
        <source>%1 に変換できません (%2)</source>
        <translation>cannot convert to %1 (%2)</translation>
    </message>
    <message>
        <source>ファイル %1 のタグには MIDI ファイルの%2を入れていません (%3 のタグは Latin-1 の文字しか持てません)</source>
        <translation>the tags of file %1 leave out the MIDI file&apos;s %2 (%3 tags can hold only Latin-1 characters)</translation>
    </message>
    <message>
        <source>%1 は %2 Hz でしか作れません</source>
        <translation>%1 can only be made at %2 Hz</translation>
    </message>
    <message>
        <source>ファイル %1 はピークが %2 dBFS を超えないよう、目標の %3 LUFS より小さい %4 LUFS にしました</source>
        <translation>file %1 was made %4 LUFS, below the target of %3 LUFS, so that its peak stays at or below %2 dBFS</translation>
    </message>
    <message>
        <source>ファイル %1 はリミッターでピークを %2 dB 下げても目標の %3 LUFS に届かず、%4 LUFS にしました</source>
        <translation>file %1 was made %4 LUFS, below the target of %3 LUFS, although the limiter lowered its peaks by %2 dB</translation>
    </message>
</context>
<context>
    <name>TakeMessages</name>
    <message>
        <source>ファイル %1 に録音できません: %2</source>
        <translation>cannot record into file %1: %2</translation>
    </message>
    <message>
        <source>ファイル %1 を再生できません: %2</source>
        <translation>cannot play file %1: %2</translation>
    </message>
    <message>
        <source>音は聞こえませんが、録音は続けます (%1)</source>
        <translation>nothing is heard, but the recording goes on (%1)</translation>
    </message>
    <message>
        <source>音を再生できなくなりました (%1)</source>
        <translation>the sound can no longer be played (%1)</translation>
    </message>
    <message>
        <source>録音デバイス %1 との接続が切れました (%2)</source>
        <translation>the connection to recording device %1 was lost (%2)</translation>
    </message>
    <message>
        <source>録音デバイス %1 から %2 秒間音が届きません</source>
        <translation>no sound has come from recording device %1 for %2 seconds</translation>
    </message>
    <message>
        <source>ファイル %1 への書き込みが %2 秒以上止まっています</source>
        <translation>writing to file %1 has been stuck for more than %2 seconds</translation>
    </message>
    <message>
        <source>録音データを書き込めません (%1)</source>
        <translation>cannot write the recording (%1)</translation>
    </message>
    <message>
        <source>ファイル %1 に録音を保存できません (%2)</source>
        <translation>cannot save the recording in file %1 (%2)</translation>
    </message>
    <message>
        <source>録音が途中で切れました。
%1
ファイル %2 にはそこまでの録音を保存しました。</source>
        <translation>The recording broke off.
%1
What was recorded until then is saved in file %2.</translation>
    </message>
    <message>
        <source>ファイル %1 にはそこまでの録音を保存しました。</source>
        <translation>What was recorded until then is saved in file %1.</translation>
    </message>
    <message>
        <source>そこまでの録音を次の %1 個のファイルに保存しました:</source>
        <translation>What was recorded until then is saved in these %1 files:</translation>
    </message>
    <message>
        <source>ほか %1 個 (同じフォルダーにあります)</source>
        <translation>and %1 more (in the same folder)</translation>
    </message>
    <message>
        <source>録音が途中で切れました。
%1
%2</source>
        <translation>The recording broke off.
%1
%2</translation>
    </message>
    <message>
        <source>録音デバイスからは一つの音しか録音できません。楽器ごとのファイルはシンセサイザーの音からだけ作れます</source>
        <translation>the recording device records one sound only: files for each instrument can only be made from the synthesizer&apos;s sound</translation>
    </message>
    <message>
        <source>ファイル %1 にはループの印がないため、書かれたとおりに変換します</source>
        <translation>file %1 marks no loop, so it is converted as written</translation>
    </message>
    <message>
        <source>ループ用のファイル %1 は録音デバイスからは作れません: シンセサイザーの音を録音するか、高速変換を選んでください</source>
        <translation>the loop file %1 cannot be made from the recording device: record the synthesizer&apos;s sound, or choose the fast conversion</translation>
    </message>
    <message>
        <source>バンク %1 プログラム %2</source>
        <translation>bank %1 program %2</translation>
    </message>
    <message>
        <source>無音</source>
        <translation>silence</translation>
    </message>
    <message>
        <source>%1「%2」</source>
        <translation>%1 &quot;%2&quot;</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source> ほか %1 個</source>
        <translation> and %1 more</translation>
    </message>
    <message>
        <source>ファイル %1: 使う音色がどのサウンドフォントにもないため、音が鳴らず無音になりました (%2)</source>
        <translation>file %1: the instruments it uses are in no SoundFont, so nothing sounded and the file is silent (%2)</translation>
    </message>
    <message>
        <source>ファイル %1: どのサウンドフォントにもない音色を代わりの音色で鳴らしました (%2)</source>
        <translation>file %1: instruments that are in no SoundFont were played with other instruments (%2)</translation>
    </message>
    <message>
        <source>フェードアウト %1 秒はファイル %2 の長さ %3 秒より長いため、ファイル全体がフェードアウトしています</source>
        <translation>the fade-out of %1 s is longer than file %2 (%3 s): the whole file fades out</translation>
    </message>
    <message>
        <source>ファイル %1 のループの終わりの印は曲の終わりより %2 秒後にあるため、ループの各回の終わりに %2 秒の無音があります (印のとおりに使いました)</source>
        <translation>the loop end mark of file %1 lies %2 s after the end of the music, so each pass of the loop ends in %2 s of silence (the mark was used as it stands)</translation>
    </message>
    <message>
        <source>中止しました</source>
        <translation>stopped</translation>
    </message>
    <message numerus="yes">
        <source>ファイル %1: %n 個の音が最大同時発音数 (%2) を超えたため、ほかの音を途中で止めて鳴りました</source>
        <translation>
            <numerusform>file %1: %n note went beyond the polyphony (%2) and cut other notes short</numerusform>
            <numerusform>file %1: %n notes went beyond the polyphony (%2) and cut other notes short</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>ファイル %1 のループの印 %n 個は使えないため無視しました (ループにならないため、書かれたとおりに作りました)</source>
        <translation>
            <numerusform>%n loop mark of file %1 cannot count and was ignored (no loop is left, so the file was made as written)</numerusform>
            <numerusform>%n loop marks of file %1 cannot count and were ignored (no loop is left, so the file was made as written)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>ファイル %1 のループの印 %n 個は使えないため無視しました (ループは %2 秒から %3 秒までとしました)</source>
        <translation>
            <numerusform>%n loop mark of file %1 cannot count and was ignored (the loop used runs from %2 s to %3 s)</numerusform>
            <numerusform>%n loop marks of file %1 cannot count and were ignored (the loop used runs from %2 s to %3 s)</numerusform>
        </translation>
    </message>
    <message>
        <source>ファイル %1 は目標の %2 LUFS にするため、大きな箇所をリミッターで最大 %3 dB 下げました (トゥルーピーク -1 dBTP 以下)</source>
        <translation>file %1 reaches the target of %2 LUFS: the limiter lowered its loudest moments by up to %3 dB (true peak at or below -1 dBTP)</translation>
    </message>
    <message>
        <source>ファイル %1 のループは曲の範囲 (--from と --to) に収まらないため、範囲を書かれたとおりに変換します</source>
        <translation>The loop of %1 is not within the part of the piece (--from and --to): the part is converted as written</translation>
    </message>
    <message>
        <source>ファイル %1 は目標の %2 LUFS にするため、大きな箇所をリミッターで最大 %3 dB 下げました (符号化の前のトゥルーピーク -2.5 dBTP 以下)</source>
        <translation>file %1 reaches the target of %2 LUFS: the limiter lowered its loudest moments by up to %3 dB (true peak at or below -2.5 dBTP before encoding)</translation>
    </message>
</context>
<context>
    <name>TakeRecord</name>
    <message>
        <source>フォルダーではありません</source>
        <translation>not a folder</translation>
    </message>
    <message>
        <source>このユーザーのフォルダーではありません</source>
        <translation>not this user&apos;s folder</translation>
    </message>
    <message>
        <source>グループまたは他のユーザーが書き込めます</source>
        <translation>the group or other users can write to it</translation>
    </message>
    <message>
        <source>録音の記録を置くフォルダー %1 を使いません (%2)。中のものには手を付けません。録音はできますが、途中で終了した録音は次の起動で保存されません。このユーザーの、権限 700 のフォルダーにしてください</source>
        <translation>the folder %1 for the record of takes is not used (%2); nothing in it is touched. Recording works, but a take broken off by the program&apos;s end is not saved at the next start. Make it this user&apos;s folder with mode 700</translation>
    </message>
    <message>
        <source>ファイル %1 には別の録音が進行中です。終わるのを待つか、別の名前を選んでください</source>
        <translation>another recording into file %1 is under way: wait until it ends, or choose another name</translation>
    </message>
    <message>
        <source>録音の記録 %1 を読めないため削除しました (記録が指すファイルには手を付けていません)</source>
        <translation>the record of a take %1 could not be read and was deleted (the file it names was not touched)</translation>
    </message>
    <message>
        <source>録音の記録 %1 にはどのマシンで書かれたかが記されておらず、ほかのマシンと共有されうるフォルダーにあるため、手を付けずに残しました。その録音が終わっていれば記録を削除してください</source>
        <translation>the record of a take %1 does not say which machine wrote it, and it lies in a folder that other machines may share, so it was left untouched; remove the record once that take has ended</translation>
    </message>
</context>
<context>
    <name>TakeRecovery</name>
    <message>
        <source>通常のファイルではありません</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>このユーザーのファイルではありません</source>
        <translation>not this user&apos;s file</translation>
    </message>
    <message>
        <source>記録されたファイルとは別のファイルです</source>
        <translation>another file than the one recorded</translation>
    </message>
    <message>
        <source>記録された大きさを超えています</source>
        <translation>larger than recorded</translation>
    </message>
    <message>
        <source>%1 ファイルではありません</source>
        <translation>not a %1 file</translation>
    </message>
    <message>
        <source>一時ファイル %1 (録音先 %2) を保存できません: %3</source>
        <translation>cannot save the temporary file %1 (recording into %2): %3</translation>
    </message>
    <message>
        <source>%1。ファイルはそのまま残しています</source>
        <translation>%1. The file is left as it is</translation>
    </message>
    <message>
        <source>録音の記録が Sorvane の一時ファイルではないもの (%1) を指していたため、そのファイルには手を付けずに記録を削除しました</source>
        <translation>a record of a take named something that is not a Sorvane temporary file (%1): the record was deleted and the file left untouched</translation>
    </message>
    <message>
        <source>一時ファイル %1 (録音先 %2) を確かめられません: %3</source>
        <translation>cannot check the temporary file %1 (recording into %2): %3</translation>
    </message>
    <message>
        <source>一時ファイル %1 (録音先 %2) は録音の記録と合わないため、手を付けずに残しました (%3)</source>
        <translation>the temporary file %1 (recording into %2) does not match the record of its take and was left untouched (%3)</translation>
    </message>
    <message>
        <source>WAV ファイルのブロック長が 0 です</source>
        <translation>the WAV file has a block align of 0</translation>
    </message>
    <message>
        <source>WAV ファイルに音のデータがありません</source>
        <translation>the WAV file has no sound data</translation>
    </message>
    <message>
        <source>RF64 ファイルに ds64 チャンクがありません</source>
        <translation>the RF64 file has no ds64 chunk</translation>
    </message>
</context>
<context>
    <name>TakeWarnings</name>
    <message numerus="yes">
        <source>%1 の %n 個のサンプルが最大音量を超えています (ピーク %2 dBFS)。ファイルにはそのまま入っていますが、再生すると割れます (音量をそろえる、--normalize で防げます)</source>
        <translation>
            <numerusform>%1 has %n sample over full scale (peak %2 dBFS): the file keeps it, but a player will clip it (normalizing the volume, --normalize, prevents it)</numerusform>
            <numerusform>%1 has %n samples over full scale (peak %2 dBFS): the file keeps them, but a player will clip them (normalizing the volume, --normalize, prevents it)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 の %n 個のサンプルが最大音量を超えて割れています (ピーク %2 dBFS; 音量をそろえる、--normalize で防げます)</source>
        <translation>
            <numerusform>%1 has %n sample beyond full scale, clipped (peak %2 dBFS; normalizing the volume, --normalize, prevents it)</numerusform>
            <numerusform>%1 has %n samples beyond full scale, clipped (peak %2 dBFS; normalizing the volume, --normalize, prevents it)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>ファイル %1 には音符 %n 個がありますが、%2 は無音です (SoundFont にその音色がないのかもしれません)</source>
        <translation>
            <numerusform>file %1 has %n note, but %2 is silent (the SoundFont may lack its instrument)</numerusform>
            <numerusform>file %1 has %n notes, but %2 is silent (the SoundFont may lack their instruments)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>ファイル %1 には音符 %n 個がありますが、%2 は無音です (ミュート、ソロ、移調で鳴らすチャンネルの音符がありません)</source>
        <translation>
            <numerusform>file %1 has %n note, but %2 is silent (no channel heard plays a note, with the channels muted, played alone or transposed)</numerusform>
            <numerusform>file %1 has %n notes, but %2 is silent (no channel heard plays a note, with the channels muted, played alone or transposed)</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Takes</name>
    <message>
        <source>録音デバイスの音は高速変換できません</source>
        <translation>the recording device cannot be converted fast</translation>
    </message>
</context>
<context>
    <name>TerminationSignals</name>
    <message>
        <source>シグナルを受け取る準備ができません (%1)</source>
        <translation>cannot get ready to receive signals (%1)</translation>
    </message>
</context>
<context>
    <name>WavHeader</name>
    <message>
        <source>ファイルが空です</source>
        <translation>the file is empty</translation>
    </message>
    <message>
        <source>WAV ファイルのヘッダーではありません</source>
        <translation>not a WAV file header</translation>
    </message>
    <message>
        <source>WAV ファイルのフォーマット情報が壊れています</source>
        <translation>the format chunk of the WAV file is damaged</translation>
    </message>
    <message>
        <source>WAV ファイルにフォーマット情報がありません</source>
        <translation>the WAV file has no format chunk</translation>
    </message>
</context>
<context>
    <name>WavSeedFile</name>
    <message>
        <source>ファイル %1 を作成できません (%2)</source>
        <translation>cannot create file %1 (%2)</translation>
    </message>
</context>
</TS>
