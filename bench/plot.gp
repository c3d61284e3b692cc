# The benchmark's figure: gnuplot -e "dir='bench/out'" bench/plot.gp
# Reads plot-series.gp (the titles of the columns that ran: each server and
# pipeline, idle then loaded, the naive pipeline last), plot-bars.dat (one
# block per measure, one line per case, a column per title) and plot-rss.dat
# (resident memory over the last long take on PulseAudio of each); writes
# results.png.
if (!exists("dir")) dir = "bench/out"
bars = dir."/plot-bars.dat"
rss = dir."/plot-rss.dat"
load dir."/plot-series.gp"

set terminal pngcairo size 1800,1000 font "DejaVu Sans,10" noenhanced
set output dir."/results.png"
set multiplot layout 2,3 title "Real-time take: Sorvane on PulseAudio and PipeWire against fluidsynth | parecord (dashed: target)"

set style data histogram
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set grid ytics
set key top left font ",7"
set yrange [0:*]
set offsets 0, 0, graph 0.08, 0
set xtics font ",8"

colours = "#1f77b4 #aec7e8 #2ca02c #98df8a #9467bd #c5b0d5 #8c564b #c49c94 #d62728 #ff9896"

set title "Silence before the first sound (ms)"
plot for [i=2:columns+1] bars index 0 using i:xtic(1) title word(titles, i-1) lc rgb word(colours, i-1), \
     150 with lines dt 2 lw 2 lc rgb "black" title "target"

set title "Silence kept after the tail (s)"
plot for [i=2:columns+1] bars index 1 using i:xtic(1) title word(titles, i-1) lc rgb word(colours, i-1), \
     0.5 with lines dt 2 lw 2 lc rgb "black" title "target"

set title "End of the music to finished(), worst (ms)"
plot for [i=2:programColumns+1] bars index 2 using i:xtic(1) title word(titles, i-1) lc rgb word(colours, i-1)

set title "CPU seconds per second of audio"
plot for [i=2:columns+1] bars index 3 using i:xtic(1) title word(titles, i-1) lc rgb word(colours, i-1)

set title "Resident memory during the long take, PulseAudio (MiB)"
set style data lines
set xlabel "seconds"
set autoscale x
stats rss nooutput
plot for [i=0:STATS_blocks-1] rss index i using 1:2 with lines lw 2 title columnheader(1)
unset xlabel

set title "Between-take gap in a batch, worst (ms)"
set style data histogram
plot for [i=2:columns+1] bars index 5 using i:xtic(1) title word(titles, i-1) lc rgb word(colours, i-1), \
     100 with lines dt 2 lw 2 lc rgb "black" title "target"

unset multiplot
