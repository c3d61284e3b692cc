# The benchmark's figure: gnuplot -e "dir='bench/out'" bench/plot.gp
# Reads plot-bars.dat (one block per measure, one line per case, columns:
# Sorvane idle, Sorvane loaded, naive idle, naive loaded) and plot-rss.dat
# (resident memory over the last long take of each), writes results.png.
if (!exists("dir")) dir = "bench/out"
bars = dir."/plot-bars.dat"
rss = dir."/plot-rss.dat"

set terminal pngcairo size 1600,950 font "DejaVu Sans,10" noenhanced
set output dir."/results.png"
set multiplot layout 2,3 title "Real-time take: Sorvane against fluidsynth | parecord (medians; dashed: target)"

set style data histogram
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set grid ytics
set key top left font ",8"
set yrange [0:*]
set offsets 0, 0, graph 0.08, 0
set xtics font ",8"

titles = "Sorvane-idle Sorvane-loaded naive-idle naive-loaded"
colours = "#1f77b4 #aec7e8 #d62728 #ff9896"


set title "Silence before the first sound (ms)"
plot for [i=2:5] bars index 0 using i:xtic(1) title word(titles, i-1) lc rgb word(colours, i-1), \
     150 with lines dt 2 lw 2 lc rgb "black" title "target"

set title "Silence kept after the tail (s)"
plot for [i=2:5] bars index 1 using i:xtic(1) title word(titles, i-1) lc rgb word(colours, i-1), \
     0.5 with lines dt 2 lw 2 lc rgb "black" title "target"

set title "Residual against the offline render, RMS (LSB)"
plot for [i=2:5] bars index 2 using i:xtic(1) title word(titles, i-1) lc rgb word(colours, i-1)

set title "CPU seconds per second of audio"
plot for [i=2:5] bars index 3 using i:xtic(1) title word(titles, i-1) lc rgb word(colours, i-1)

set title "Resident memory during the long take (MiB)"
set style data lines
set xlabel "seconds"
set autoscale x
plot for [i=0:3] rss index i using 1:2 with lines lw 2 lc rgb word(colours, (i == 0) ? 1 : (i == 1) ? 3 : (i == 2) ? 2 : 4) \
     title word(titles, (i == 0) ? 1 : (i == 1) ? 3 : (i == 2) ? 2 : 4)
unset xlabel

set title "Between-take gap in a batch (ms)"
set style data histogram
plot for [i=2:5] bars index 5 using i:xtic(1) title word(titles, i-1) lc rgb word(colours, i-1), \
     200 with lines dt 2 lw 2 lc rgb "black" title "target"

unset multiplot
