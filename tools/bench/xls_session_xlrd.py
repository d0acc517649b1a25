#!/usr/bin/python3
"""A whole session on an .xls workbook: a title row and 65,535 incidents
(ID, X, Y, WEIGHT and a DATE formatted as a date) in BIFF 8, written with
xlwt, the largest sheet an .xls workbook holds (65,536 rows). Our side is
the program in a scripted session (load the parameter file, compute the
mean centre and standard distance on the Spatial Distribution page, quit);
the peer is this script reading the same file with xlrd and computing the
same statistics (weighted by WEIGHT, as the parameter file says).

    /usr/bin/python3 tools/bench/xls_session_xlrd.py --write [DIR]   write the workbook, parameters, script
    /usr/bin/python3 tools/bench/xls_session_xlrd.py [DIR]           the peer: read and compute once

DIR defaults to $TMPDIR/zentrafel-xls-session. Our session, from the
repository's folder:

    ZENTRAFEL_SCRIPT=DIR/session.script build/app/zentrafel

(it writes its report into DIR/out/; the mean centre printed here is the
one of that report)."""
import datetime
import math
import os
import sys
import tempfile

ROWS = 65_535
DEFAULT = os.path.join(tempfile.gettempdir(), "zentrafel-xls-session")

PARAMETERS = """[Primary File]
filecount=1
filename0={book}
filetype0=7
filecols0=5
filehdrs0=1
filesep0=,
filetab0=
var0file=0
var0col=1
var1file=0
var1col=2
var2file=0
var2col=3
var3file=-1
var3col=-1
var4file=-1
var4col=-1
var5file=-1
var5col=-1
var6file=0
var6col=4
coordtype=1
dataunit=1
timeunit=1

[Spatial Distribution]
CalcDMean=0
CalcMcmd=0
CalcMcsd=1
CalcSde=0
CalcMedianCenter=0
CalcConvexHull=0
"""

SCRIPT = """load {parameters}
select Spatial Distribution
compute
wait 300
save-results {out}
close-results
quit
"""


def write(folder):
    import xlwt

    os.makedirs(os.path.join(folder, "out"), exist_ok=True)
    book = xlwt.Workbook()
    sheet = book.add_sheet("Incidents")
    date = xlwt.easyxf(num_format_str="yyyy-mm-dd")
    for c, title in enumerate(("ID", "X", "Y", "WEIGHT", "DATE")):
        sheet.write(0, c, title)
    start = datetime.date(2020, 1, 1)
    for i in range(ROWS):
        a = (i * 7919) % 1000003
        b = (i * 104729) % 999983
        row = sheet.row(i + 1)
        row.write(0, i + 1)
        row.write(1, 2135000.0 + a * 0.03)
        row.write(2, 605000.0 + b * 0.03)
        row.write(3, 1 + (i % 7) * 0.5)
        row.write(4, start + datetime.timedelta(days=i % 1461), date)
    path = os.path.join(folder, "incidents.xls")
    book.save(path)
    parameters = os.path.join(folder, "session.param")
    with open(parameters, "w") as out:
        out.write(PARAMETERS.format(book=path))
    with open(os.path.join(folder, "session.script"), "w") as out:
        out.write(SCRIPT.format(parameters=parameters, out=os.path.join(folder, "out")))


def read(folder):
    import xlrd

    book = xlrd.open_workbook(os.path.join(folder, "incidents.xls"))
    sheet = book.sheet_by_index(0)
    points = []
    for r in range(1, sheet.nrows):
        _, x, y, w, _ = sheet.row_values(r, 0, 5)
        points.append((float(x), float(y), float(w)))
    n = sum(w for _, _, w in points)
    mx = sum(w * x for x, _, w in points) / n
    my = sum(w * y for _, y, w in points) / n
    sdd = sum(w * ((x - mx) ** 2 + (y - my) ** 2) for x, y, w in points)
    return len(points), mx, my, math.sqrt(sdd / (n - 2))


if __name__ == "__main__":
    args = [a for a in sys.argv[1:] if a != "--write"]
    folder = args[0] if args else DEFAULT
    if "--write" in sys.argv[1:]:
        write(folder)
    else:
        count, mx, my, sd = read(folder)
        assert count == ROWS, count
        print(f"{count} mean centre {mx:.6f} {my:.6f} standard distance {sd:.6f}")
