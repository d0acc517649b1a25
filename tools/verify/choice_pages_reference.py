#!/usr/bin/python3
"""Reference lists of the discrete-choice pages' tests
(tests/routines/regression/page/DiscreteChoicePagesTest.cpp).

The 30-record fixture's choice column is the same formula as the test's:
record i holds BASE[i % 10] with the blanks of PAD[i % 3] around it. The
reference list is "Most frequent" followed by the distinct texts trimmed on
both sides, kept once whatever their case (the first seen stands), sorted
with sorted(key=str.upper); "Alternative values:" is the same without
"Most frequent".

Run: /usr/bin/python3 tools/verify/choice_pages_reference.py
"""

BASE = ['2', '10', '1', 'bus', 'Car', 'BUS', 'walk', 'car ', '10', 'Rail']
PAD = [('', ''), (' ', ''), ('  ', ' ')]


def column():
    return [PAD[i % 3][0] + BASE[i % 10] + PAD[i % 3][1] for i in range(30)]


def distinct(texts):
    seen, out = set(), []
    for t in texts:
        t = t.strip()
        if t.upper() not in seen:
            seen.add(t.upper())
            out.append(t)
    return sorted(out, key=str.upper)


def main():
    values = distinct(column())
    print('alternative values:', values)
    print('reference list:', ['Most frequent'] + values)
    print('2, 10, 1, 10:', ['Most frequent'] + distinct(['2', '10', '1', '10']))


if __name__ == '__main__':
    main()
