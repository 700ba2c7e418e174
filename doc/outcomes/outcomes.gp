# Where first guesses end, drawn from the sweep in outcomes.dat (outcome_sweep --bins):
#   gnuplot -e "data='outcomes.dat'; output='../outcomes.svg'" outcomes.gp
# Two panels, first guesses in (-1, 12) and from 1 to 1.8e308; in each, one strip per
# evaluation with the shares of each bin stacked: the root, the double above it, NaN.
# The terminal, its size and its font are fixed, so the same data gives the same bytes.
if (!exists("data")) data = 'outcomes.dat'
if (!exists("output")) output = '../outcomes.svg'
set terminal svg size 960,660 font "DejaVu Sans,14" background "white"
set output output

# Paul Tol's high-contrast scheme: apart in greyscale (dark, light, middle) and for
# colour-blind readers.
root_colour = "#004488"
above_colour = "#DDAA33"
nan_colour = "#BB5566"

# Columns of evaluation e (0, 1, 2): the shares of root, above and NaN, in percent.
# A bin is drawn at its middle on the linear axis, at its low end on the log axis (where the
# middle of the last binade would overflow).
at(panel) = panel == 0 ? (column(1) + column(2)) / 2 : column(1)
r(e) = column(3 + 3 * e)
a(e) = column(4 + 3 * e)
n(e) = column(5 + 3 * e)
strip_names = "this_program first_written all_in_double"
strip_title(e) = e == 0 ? "this program" : e == 1 ? "first written" : "all in double"

set style fill solid noborder
unset key
set yrange [0:100]
set ytics 0, 50, 100 format "%g%%" font ",11"
set tics nomirror out scale 0.5
set border 3

# Panel geometry, as fractions of the canvas: two columns of three strips, a legend below.
left_x = 0.12; right_x = 0.595; panel_w = 0.38
strip_h = 0.215; strip_gap = 0.04; bottom_y = 0.205

set multiplot

do for [panel = 0:1] {
  do for [e = 0:2] {
    x0 = panel == 0 ? left_x : right_x
    y0 = bottom_y + (2 - e) * (strip_h + strip_gap)
    set lmargin at screen x0; set rmargin at screen x0 + panel_w
    set bmargin at screen y0; set tmargin at screen y0 + strip_h
    unset arrow; unset label; unset title
    if (panel == 0) {
      unset logscale x
      set xrange [-1:12]
      set xtics -1, 1, 12 format (e == 2 ? "%g" : "") font ",11"
      marks = "-0.37 1.2 1.64 10.27"
      aligns = "center right left center"  # 1.2 and 1.64 stand close together
      set ylabel strip_title(e) offset 0.5, 0 font ",13"
    } else {
      set logscale x 10
      set xrange [1:1.8e308]
      set xtics (1, 1e50, 1e100, 1e150, 1e200, 1e250, 1e300) format (e == 2 ? "10^{%L}" : "") font ",11"
      marks = "1e154 1e200"
      aligns = "center center"
      unset ylabel
    }
    if (e == 0) {
      set title (panel == 0 ? "first guesses in (−1, 12)" : "first guesses from 1 to 1.8·10^{308}") font ",14"
    }
    # The first guesses that the README names, marked in every strip and labelled on top.
    do for [i = 1:words(marks)] {
      mark_text = word(marks, i)
      eval "mark = " . mark_text  # real() does not read "1e154"
      set arrow from mark, graph 0 to mark, graph 1 nohead dashtype 2 linewidth 1 linecolor rgb "black" front
      if (e == 0) {
        if (word(aligns, i) eq "right") { set label mark_text at mark, graph 1.07 right font ",10" front }
        if (word(aligns, i) eq "left") { set label mark_text at mark, graph 1.07 left font ",10" front }
        if (word(aligns, i) eq "center") { set label mark_text at mark, graph 1.07 center font ",10" front }
      }
    }
    if (e == 2) { set xlabel "first guess" font ",13" } else { unset xlabel }
    plot data index panel using (at(panel)):(0):(r(e)) with filledcurves fillcolor rgb root_colour, \
         ''   index panel using (at(panel)):(r(e)):(r(e) + a(e)) with filledcurves fillcolor rgb above_colour, \
         ''   index panel using (at(panel)):(r(e) + a(e)):(r(e) + a(e) + n(e)) with filledcurves fillcolor rgb nan_colour
  }
}

# The legend: three swatches under the panels.
unset arrow; unset label; unset title; unset xlabel; unset ylabel
unset border; unset tics; unset logscale x
set lmargin at screen 0; set rmargin at screen 1; set bmargin at screen 0; set tmargin at screen 0.07
set xrange [0:1]; set yrange [0:1]
set object 1 rectangle from 0.08, 0.25 to 0.11, 0.75 fillcolor rgb root_colour fillstyle solid noborder
set label 1 "ends on the root, 1.4334276638638197" at 0.12, 0.5 left font ",12"
set object 2 rectangle from 0.50, 0.25 to 0.53, 0.75 fillcolor rgb above_colour fillstyle solid noborder
set label 2 "on the double above it" at 0.54, 0.5 left font ",12"
set object 3 rectangle from 0.79, 0.25 to 0.82, 0.75 fillcolor rgb nan_colour fillstyle solid noborder
set label 3 "on NaN" at 0.83, 0.5 left font ",12"
plot NaN notitle
unset multiplot
