"""What the example scripts of tools/examples/ share: where they write, the
fictional city of Harrowgate and its incidents, the sections of parameter
files every page reads, and the writers of parameter files, scripts, text
files, dBase tables and polygon shapefiles.

Every data set draws from a generator of its own with a fixed seed, so the
files come out the same every time and one tab's draws never shift another's.
"""
import math
import os
import random
import re
import struct

REPOSITORY = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
EXAMPLES = os.path.join(REPOSITORY, 'examples')
# The examples write under output/ in the repository's folder (the program's
# working folder when run.sh starts it), in folders kept in git by a
# placeholder file, so that a parameter file loaded by hand finds them.
OUTPUT = 'output/demo'
PLACEHOLDER = '.gitkeep'

# Harrowgate's town hall, and the size of a foot in degrees there.
ORIGIN_LON, ORIGIN_LAT = -92.4375, 41.6250
ORIGIN_X, ORIGIN_Y = 2_150_000.0, 620_000.0
FEET_PER_DEGREE_LAT = 364_567.0
# The city's extent in feet: the reference grids cover it.
CITY_WEST, CITY_SOUTH, CITY_EAST, CITY_NORTH = 2_135_000, 605_000, 2_165_000, 635_000

# The columns of the incident tables; slots of the data setup: 0 X, 1 Y,
# 2 weight, 3 intensity, 4 direction, 5 distance, 6 time; columns count from
# 0 in the table.
INCIDENT_FIELDS = [('ID', 6, 0), ('X', 12, 1), ('Y', 12, 1), ('WEIGHT', 4, 0), ('INTENSITY', 4, 0), ('DAY', 5, 0)]
LONLAT_FIELDS = [('ID', 6, 0), ('LON', 12, 6), ('LAT', 12, 6), ('WEIGHT', 4, 0), ('INTENSITY', 4, 0), ('DAY', 5, 0)]
INCIDENT_SLOTS = {0: 1, 1: 2, 2: 3, 3: 4, 6: 5}


def generator(seed):
    return random.Random(seed)


def path(name):
    return os.path.join(EXAMPLES, name)


def clustered_points(rng, clusters):
    """Points around the clusters (centre x, centre y in feet, spread, count)
    and 50 over the whole city as background."""
    points = []
    for cx, cy, spread, count in clusters:
        for _ in range(count):
            points.append((cx + rng.gauss(0, spread), cy + rng.gauss(0, spread)))
    for _ in range(50):
        points.append((rng.uniform(CITY_WEST, CITY_EAST), rng.uniform(CITY_SOUTH, CITY_NORTH)))
    return points


def incidents():
    """240 incidents in projected coordinates (feet) and in longitude and
    latitude: four clusters over a scattered background, with weight,
    intensity and day."""
    rng = generator(20260515)
    rows = clustered_points(rng, [
        (2_148_500, 621_800, 900, 60),
        (2_156_200, 616_400, 1_300, 50),
        (2_141_000, 613_500, 700, 35),
        (2_152_800, 628_900, 1_600, 45),
    ])
    out = []
    for i, (x, y) in enumerate(rows):
        weight = rng.choice([1, 1, 1, 2, 2, 3])
        intensity = rng.randint(1, 5)
        day = rng.randint(0, 364)
        lat = ORIGIN_LAT + (y - ORIGIN_Y) / FEET_PER_DEGREE_LAT
        lon = ORIGIN_LON + (x - ORIGIN_X) / (FEET_PER_DEGREE_LAT * math.cos(math.radians(lat)))
        out.append(dict(ID=i + 1, X=round(x, 1), Y=round(y, 1), LON=round(lon, 6), LAT=round(lat, 6), WEIGHT=weight,
                        INTENSITY=intensity, DAY=day))
    return out


def incident_zone_grid(points):
    """The 8 x 8 zones over the incidents: the south-west corner, the side of
    a zone and the number of incidents in each (counts[row][col])."""
    xs = [p['X'] for p in points]
    ys = [p['Y'] for p in points]
    x0, y0 = min(xs), min(ys)
    size = max(max(xs) - x0, max(ys) - y0) / 8.0 + 1.0
    counts = [[0] * 8 for _ in range(8)]
    for p in points:
        counts[int((p['Y'] - y0) // size)][int((p['X'] - x0) // size)] += 1
    return x0, y0, size, counts


def file_section(section, name, slots, filetype=1, columns=6, headers=0):
    """A file section of the data setup: the table (dBase 1, text 0) and the
    column of each assigned slot."""
    lines = ['[%s]' % section, 'filecount=1', 'filename0=%s' % name, 'filetype0=%d' % filetype,
             'filecols0=%d' % columns, 'filehdrs0=%d' % headers, 'filesep0=,', 'filetab0=']
    for v in range(7):
        lines.append('var%dfile=%d' % (v, 0 if v in slots else -1))
        lines.append('var%dcol=%d' % (v, slots.get(v, -1)))
    return lines


def primary_file(name, slots, **table):
    """The primary file section with projected coordinates in feet and days."""
    return file_section('Primary File', name, slots, **table) + ['coordtype=1', 'dataunit=1', 'timeunit=1', '']


def incidents_primary():
    return primary_file('examples/incidents.dbf', INCIDENT_SLOTS)


def reference_grid(columns):
    """A reference grid generated over the city."""
    return ['[Reference File]', 'inputsource=1', 'lowerleftX=%d' % CITY_WEST, 'lowerleftY=%d' % CITY_SOUTH,
            'upperrightX=%d' % CITY_EAST, 'upperrightY=%d' % CITY_NORTH, 'cellspec=1', 'columns=%d' % columns, '']


def compute_session(comments, param, page, results, wait=300, before=(), after=()):
    """A scripted session that loads a parameter file, computes the page and
    saves the results; before and after hold steps around the computation."""
    return [*comments, 'load examples/%s' % param, 'select %s' % page, *before, 'compute', 'wait %d' % wait,
            'save-results %s' % results, *after, 'quit']


def write_param(name, lines, needs=None):
    """Writes a parameter file; `needs` (lines of text) says in its first
    comment lines the step it needs before Compute that no parameter file
    holds (a street network, another example's outputs)."""
    head = ['; ' + line for line in needs] if needs else []
    assert not any('=' in line for line in head)
    # Parameter files end their lines as the program writes them.
    with open(path(name), 'w', newline='\r\n') as f:
        f.write('\n'.join(head + lines) + '\n')
    keep_output_folders(lines)


def keep_output_folders(lines):
    """Makes the output folders the lines name in the repository, each with
    its placeholder file (empty, so that git keeps the folder)."""
    for folder in named_folders(lines):
        os.makedirs(os.path.join(REPOSITORY, folder), exist_ok=True)
        open(os.path.join(REPOSITORY, folder, PLACEHOLDER), 'a').close()


def named_folders(texts):
    """The folders under output/ that the texts name, in order: a path whose
    last part has a dot is a file (its folder is named), any other is a
    folder."""
    folders = []
    for text in texts:
        for word in re.findall(r'(?<![\w./-])output/[^\s=\'"]*', text):
            folder = os.path.dirname(word) if '.' in os.path.basename(word) else word.rstrip('/')
            if folder not in folders:
                folders.append(folder)
    return folders


def output_folders(lines):
    """The folders under output/ that a session's lines and the parameter
    files it loads write into (those to make: a folder inside another one on
    the list is made with it)."""
    texts = list(lines)
    for line in lines:
        if line.startswith('load examples/'):
            with open(path(line[len('load examples/'):]), newline='') as f:
                texts.extend(f.read().splitlines())
    folders = named_folders(texts)
    return [f for f in folders if not any(g != f and g.startswith(f + '/') for g in folders)]


def write_script(name, lines):
    """A scripted session. Its first commands make it run from any folder:
    "cd .." takes the paths below from the repository's folder (the one above
    the script's own), and "mkdir" makes the folders it writes into."""
    comments = [line for line in lines[:next((i for i, l in enumerate(lines) if not l.startswith('#')), len(lines))]]
    steps = lines[len(comments):]
    folders = output_folders(steps)
    prologue = ['cd ..  # the repository\'s folder, wherever the session is started']
    if folders:
        prologue.append('mkdir %s' % ' '.join(folders))
    with open(path(name), 'w') as f:
        f.write('\n'.join(comments + prologue + steps) + '\n')


def write_text(name, names, rows):
    """A comma-separated table with a header line."""
    with open(path(name), 'w', newline='\r\n') as f:
        f.write(','.join(names) + '\n')
        for row in rows:
            f.write(','.join(str(row[n]) for n in names) + '\n')


def write_dbf(name, fields, rows):
    """A dBase III table of numeric fields (name, width, decimals) and text
    fields (name, width, 0, 'C')."""
    record_length = 1 + sum(field[1] for field in fields)
    header_length = 32 + 32 * len(fields) + 1
    with open(path(name), 'wb') as f:
        f.write(struct.pack('<BBBBIHH20x', 3, 126, 1, 1, len(rows), header_length, record_length))
        for field, width, decimals, *kind in fields:
            f.write(struct.pack('<11sc4xBB14x', field.encode('ascii'), (kind or ['N'])[0].encode('ascii'), width,
                                decimals))
        f.write(b'\r')
        for row in rows:
            f.write(b' ')
            for field, width, decimals, *kind in fields:
                if kind == ['C']:
                    f.write(('%-*s' % (width, row[field]))[:width].encode('ascii'))
                else:
                    f.write(('%*.*f' % (width, decimals, row[field])).encode('ascii'))
        f.write(b'\x1a')


def write_polygons(stem, polygons):
    """A polygon shapefile (.shp, .shx) of the parts given, in order."""
    records = []
    for parts in polygons:
        points = [p for part in parts for p in part]
        xs, ys = [p[0] for p in points], [p[1] for p in points]
        starts, k = [], 0
        for part in parts:
            starts.append(k)
            k += len(part)
        content = struct.pack('<i4d2i', 5, min(xs), min(ys), max(xs), max(ys), len(parts), len(points))
        content += struct.pack('<%di' % len(parts), *starts)
        content += b''.join(struct.pack('<2d', x, y) for x, y in points)
        records.append(content)
    allx = [p[0] for parts in polygons for part in parts for p in part]
    ally = [p[1] for parts in polygons for part in parts for p in part]
    box = struct.pack('<4d4d', min(allx), min(ally), max(allx), max(ally), 0, 0, 0, 0)

    def header(length_bytes):
        return struct.pack('>7i', 9994, 0, 0, 0, 0, 0, length_bytes // 2) + struct.pack('<2i', 1000, 5) + box

    shp_len = 100 + sum(8 + len(c) for c in records)
    with open(path(stem + '.shp'), 'wb') as f, open(path(stem + '.shx'), 'wb') as x:
        f.write(header(shp_len))
        x.write(header(100 + 8 * len(records)))
        offset = 100
        for number, content in enumerate(records, 1):
            f.write(struct.pack('>2i', number, len(content) // 2) + content)
            x.write(struct.pack('>2i', offset // 2, len(content) // 2))
            offset += 8 + len(content)
