#!/usr/bin/python3
"""Reference coefficients of the gravity model of trip distribution.

T_ij = A_i O_i^a B_j D_j^b f_ij. Constraints 0 and 1 in closed form
(A_i = O_i / (O_i^a sum_j f_ij D_j^b), B_j = D_j / (D_j^b sum_i f_ij O_i^a)),
the partner totals weighted by their exponents as in the balancing;
constraint 2 by Furness balancing (iterative proportional fitting) written
in numpy with the partner totals weighted by their exponents,
A_i = O_i / (O_i^a sum_j f_ij B_j D_j^b), B_j = D_j / (D_j^b sum_i f_ij A_i O_i^a),
one call being two sweeps with the change sum (T2 - T1)^2 between them,
calls repeated while the change exceeds 1e-6, at most 15.

Fixtures (distances in feet; a distance of 0 takes the intra-zonal length,
the external origin's row the external length; f = c exp(e d)):
  three  3 x 3, a = b = 1, two zones at one place, c = 1, e = -0.5;
  four   4 x 3, a = 0.8, b = 1.2, an origin of total 0 and the last origin
         "External", c = 2, e = -0.3;
  routine  the routine test's zones: origins Z1 (0, 0), Z2 (3, 0), Z3 (0, 4)
         and External (50, 50) with totals 12, 0, 18, 10; destinations Z1
         (0, 0), Z2 (3, 4), Z3 (6, 0) with 15, 10, 15; feet; a = 0.8,
         b = 1.2, f = 2 exp(-0.3 d), intra-zonal 0.5, external 6;
  unequal  2 x 2 whose totals differ (30 against 10): no balance exists,
         the calls stop at 15.

With the argument "files" and a folder: checks the coefficients and the
predicted table that the example session (examples/gravity.script) wrote
there. With "network" (and a folder): the coefficients of the doubly
constrained model with zone-to-zone distances along examples/streets.shp
(scipy's dijkstra), checked against the coeff.dbf that
examples/gravity_network.script wrote there.

Kept in tests/routines/traveldemand/GravityTest.cpp and
GravityRoutinesTest.cpp.
Run: /usr/bin/python3 tools/verify/gravity_reference.py [files FOLDER | network [FOLDER]]
"""
import numpy as np

FIXTURES = {
    'three': dict(O=[10.0, 20.0, 30.0], D=[25.0, 15.0, 20.0], a=1.0, b=1.0, c=1.0, e=-0.5, intra=0.25,
                  external=None, d=[[0.0, 2.0, 3.0], [2.0, 0.0, 0.0], [3.0, 1.5, 1.0]]),
    'four': dict(O=[12.0, 0.0, 18.0, 10.0], D=[15.0, 10.0, 15.0], a=0.8, b=1.2, c=2.0, e=-0.3, intra=0.5,
                 external=6.0, d=[[0.0, 1.0, 2.5], [1.0, 0.0, 1.5], [2.5, 1.5, 0.0], [9.0, 9.0, 9.0]]),
    # The routine's fixture: zones in feet, distances between their points.
    'routine': dict(O=[12.0, 0.0, 18.0, 10.0], D=[15.0, 10.0, 15.0], a=0.8, b=1.2, c=2.0, e=-0.3, intra=0.5,
                    external=6.0, d=[[float(np.hypot(ox - dx, oy - dy)) for dx, dy in [(0, 0), (3, 4), (6, 0)]]
                                     for ox, oy in [(0, 0), (3, 0), (0, 4), (50, 50)]]),
    'unequal': dict(O=[10.0, 20.0], D=[5.0, 5.0], a=1.0, b=1.0, c=1.0, e=-0.5, intra=0.25, external=None,
                    d=[[0.0, 1.0], [1.0, 0.0]]),
}


def impedance(fx):
    d = np.array(fx['d'], dtype=float)
    d[d == 0.0] = fx['intra']
    if fx['external'] is not None:
        d[-1, :] = fx['external']
    return fx['c'] * np.exp(fx['e'] * d)


def closed_forms(fx, f):
    O, D = np.array(fx['O']), np.array(fx['D'])
    s = (O ** fx['a']) * (f @ (D ** fx['b']))
    A = np.where(O == 0, 0.0, np.where(s == 0, 1.0, O / np.where(s == 0, 1, s)))
    t = (D ** fx['b']) * (f.T @ (O ** fx['a']))
    B = np.where(D == 0, 0.0, np.where(t == 0, 1.0, D / np.where(t == 0, 1, t)))
    return A, B


def furness(fx, f):
    O, D = np.array(fx['O']), np.array(fx['D'])
    Oa, Db = O ** fx['a'], D ** fx['b']
    A, B = np.ones(len(O)), np.ones(len(D))

    def sweep(A, B):
        s = Oa * (f @ (B * Db))
        A = np.where(O == 0, 0.0, np.where(s != 0, O / np.where(s == 0, 1, s), A))
        t = Db * (f.T @ (A * Oa))
        B = np.where(D == 0, 0.0, np.where(t != 0, D / np.where(t == 0, 1, t), B))
        return A, B

    def trips(A, B):
        return np.outer(A * Oa, B * Db) * f

    calls, change = 0, None
    while change is None or (change > 1e-6 and calls < 15):
        A, B = sweep(A, B)
        t1 = trips(A, B)
        A, B = sweep(A, B)
        t2 = trips(A, B)
        change = float(np.sum((t2 - t1) ** 2))
        calls += 1
    return A, B, calls, change, trips(A, B)


def apply(fx, f, A, B, minimum):
    """The application: coefficients as the table holds them (6 decimals),
    cells below the minimum set to 0, the rest scaled to the origin total."""
    O, D = np.array(fx['O']), np.array(fx['D'])
    A, B = np.round(A, 6), np.round(B, 6)
    T = np.outer(A * O ** fx['a'], B * D ** fx['b']) * f
    T[T < minimum] = 0.0
    return T * O.sum() / T.sum()


def fmt(values):
    return '{%s}' % ', '.join('%.17g' % v for v in values)


def check_files(folder):
    """The example session's coefficients (coeff0..2.dbf) and predicted table
    (predicted.dbf) against the reference on examples/gravity_zones.dbf: the
    zones on both sides, feet, f = exp(-0.5 d) per mile, intra-zonal 0.25
    mile, minimum 0.05."""
    import os
    from dbfread import DBF
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'examples')
    zones = list(DBF(os.path.join(here, 'gravity_zones.dbf')))
    xy = np.array([(z['X'], z['Y']) for z in zones])
    d = np.sqrt(((xy[:, None, :] - xy[None, :, :]) ** 2).sum(-1)) / 5280.0
    totals = [z['PREDICTED'] for z in zones]
    fx = dict(O=totals, D=totals, a=1.0, b=1.0, c=1.0, e=-0.5, intra=0.25, external=None, d=d.tolist())
    f = impedance(fx)
    A0, B1 = closed_forms(fx, f)
    A, B, calls, change, _ = furness(fx, f)
    for name, expected in (('coeff0.dbf', [A0]), ('coeff1.dbf', [B1]), ('coeff2.dbf', [A, B])):
        table = list(DBF(os.path.join(folder, name)))
        assert len(table) == len(zones), name
        for col, values in enumerate(expected):
            got = np.array([list(r.values())[col] for r in table])
            assert np.allclose(got, values, atol=1e-6), (name, col, np.max(np.abs(got - values)))
    P = apply(fx, f, A, B, 0.05)
    table = list(DBF(os.path.join(folder, 'predicted.dbf')))
    got = np.array([r['PREDTRIPS'] for r in table])
    assert np.allclose(got, P.ravel(), atol=2e-6), np.max(np.abs(got - P.ravel()))
    print('balancing calls %d; files in %s match' % (calls, folder))


def street_distances(xy):
    """Zone-to-zone distances in feet along examples/streets.shp as the
    Measurement page builds it: a link from each record's first point to its
    last, as long as the straight line between them, in the directions its
    FROMONEWAY/TOONEWAY flags allow (0 0 both, 0 1 forward, 1 0 backward);
    each zone snapped to its nearest node (the first of equal ones); the
    access and egress legs added; a zone whose node is the other's own goes
    straight to that node."""
    import os
    import shapefile
    from scipy.sparse import csr_matrix
    from scipy.sparse.csgraph import dijkstra
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'examples')
    layer = shapefile.Reader(os.path.join(here, 'streets.shp'))
    names = [f[0] for f in layer.fields[1:]]
    index, nodes, arcs = {}, [], {}
    for shape, record in zip(layer.shapes(), layer.records()):
        ends = [tuple(shape.points[0]), tuple(shape.points[-1])]
        for p in ends:
            if p not in index:
                index[p] = len(nodes)
                nodes.append(p)
        a, b = index[ends[0]], index[ends[1]]
        w = float(np.hypot(ends[0][0] - ends[1][0], ends[0][1] - ends[1][1]))
        flags = (int(record[names.index('FROMONEWAY')]), int(record[names.index('TOONEWAY')]))
        for u, v in {(0, 0): [(a, b), (b, a)], (0, 1): [(a, b)], (1, 0): [(b, a)]}.get(flags, []):
            arcs[(u, v)] = min(arcs.get((u, v), np.inf), w)
    n = len(nodes)
    graph = csr_matrix(([arcs[k] for k in arcs], ([u for u, _ in arcs], [v for _, v in arcs])), shape=(n, n))
    node_xy = np.array(nodes)
    gap = np.sqrt(((xy[:, None, :] - node_xy[None, :, :]) ** 2).sum(-1))
    snapped = np.argmin(gap, axis=1)
    leg = gap[np.arange(len(xy)), snapped]
    costs = dijkstra(graph, directed=True, indices=snapped)
    d = np.zeros((len(xy), len(xy)))
    for i in range(len(xy)):
        for j in range(len(xy)):
            s, t = snapped[i], snapped[j]
            if t != s and np.isfinite(costs[i, t]):
                d[i, j] = leg[i] + costs[i, t] + leg[j]
            else:
                d[i, j] = float(np.hypot(*(xy[i] - node_xy[t]))) + leg[j]
    return d


def check_network_files(folder):
    """The network session's coefficients (examples/gravity_network.script:
    coeff.dbf, the doubly constrained model) against the reference with the
    zone-to-zone distances along the example streets."""
    import os
    from dbfread import DBF
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'examples')
    zones = list(DBF(os.path.join(here, 'gravity_zones.dbf')))
    xy = np.array([(z['X'], z['Y']) for z in zones])
    # A zone to itself is its two legs to and from its node (never 0 along
    # the network), so the intra-zonal length does not enter.
    d = street_distances(xy) / 5280.0
    totals = [z['PREDICTED'] for z in zones]
    fx = dict(O=totals, D=totals, a=1.0, b=1.0, c=1.0, e=-0.5, intra=0.25, external=None, d=d.tolist())
    f = impedance(fx)
    A, B, calls, change, _ = furness(fx, f)
    straight = np.sqrt(((xy[:, None, :] - xy[None, :, :]) ** 2).sum(-1)) / 5280.0
    off = ~np.eye(len(xy), dtype=bool)
    print('network against straight distances: mean ratio %.4f' % (d[off] / straight[off]).mean())
    print('A: %s' % fmt(A))
    print('B: %s' % fmt(B))
    if folder:
        table = list(DBF(os.path.join(folder, 'coeff.dbf')))
        assert len(table) == len(zones)
        for col, values in enumerate((A, B)):
            got = np.array([list(r.values())[col] for r in table])
            assert np.allclose(got, values, atol=1e-6), (col, np.max(np.abs(got - values)))
        print('balancing calls %d; coeff.dbf in %s matches' % (calls, folder))


def main():
    import sys
    if len(sys.argv) > 2 and sys.argv[1] == 'files':
        check_files(sys.argv[2])
        return
    if len(sys.argv) > 1 and sys.argv[1] == 'network':
        check_network_files(sys.argv[2] if len(sys.argv) > 2 else None)
        return
    for name, fx in FIXTURES.items():
        f = impedance(fx)
        A0, B1 = closed_forms(fx, f)
        A, B, calls, change, T = furness(fx, f)
        print('// %s' % name)
        print('impedance rows: %s' % ', '.join(fmt(r) for r in f))
        print('constraint 0 A: %s' % fmt(A0))
        print('constraint 1 B: %s' % fmt(B1))
        print('constraint 2 A: %s' % fmt(A))
        print('constraint 2 B: %s' % fmt(B))
        print('calls %d, last change %.6g' % (calls, change))
        print('row sums %s (O %s), column sums %s (D %s)' % (fmt(T.sum(1)), fx['O'], fmt(T.sum(0)), fx['D']))
        if name == 'routine':
            for minimum in (0.05, 2.0):
                P = apply(fx, f, A, B, minimum)
                order = sorted(range(P.size), key=lambda k: -P.ravel()[k])
                print('application, minimum %g: table %s' % (minimum, fmt(P.ravel())))
                print('  sum %.17g, sorted cells %s' % (P.sum(), order))
        print()


if __name__ == '__main__':
    main()
