# Time and peak memory against field length, from bench/scale.py's data:
#   gnuplot -e "data='scale.dat'; out='scale.png'" bench/scale.gp
# Draws the dialogue program's read (or field_scale readNumber when the data
# has no program column) beside std::cin >> double, fields read from a file.
if (!exists("data")) data = "scale.dat"
if (!exists("out")) out = "scale.png"
set datafile columnheaders
ours = "program"
if (!strstrt(system("head -1 " . data), "program_s")) ours = "readNumber"

set terminal pngcairo size 760,300 font "sans,9"
set output out
set multiplot layout 1,2
set logscale xy
set xrange [0.8:1300]
set grid
set key top left
set xlabel "field length (MiB)"
set xtics ("1" 1, "4" 4, "16" 16, "64" 64, "256" 256, "1024" 1024)
file(v) = strcol(1) eq "file" ? v : NaN

set title "time"
set ylabel "seconds"
plot data using 2:(file(column(ours . "_s"))) with linespoints title (ours eq "program" ? "apsolutna" : ours), \
     data using 2:(file(column("cin_s"))) with linespoints title "std::cin >> double"

set title "peak memory"
set ylabel "MiB"
plot data using 2:(file(column(ours . "_MiB"))) with linespoints title (ours eq "program" ? "apsolutna" : ours), \
     data using 2:(file(column("cin_MiB"))) with linespoints title "std::cin >> double"
unset multiplot
